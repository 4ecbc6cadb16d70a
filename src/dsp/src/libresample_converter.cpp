#include <libresample.h>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/dsp/resample_converter.h"

namespace NOLVO::DSP {

namespace {

// libresample opened with one fixed factor (minimum and maximum equal).
class LibresampleConverter : public ResampleConverter {
public:
    LibresampleConverter(bool highQuality, double factor) : highQuality_(highQuality ? 1 : 0), factor_(factor) {
        open();
    }

    ~LibresampleConverter() override {
        if (handle_ != nullptr) {
            resample_close(handle_);
        }
    }

    int process(const float* in, int inCount, int* consumed, float* out, int outCount) override {
        // libresample copies the input into its own buffer and never writes
        // through inBuffer; its interface only lacks the const.
        return resample_process(handle_, factor_, const_cast<float*>(in), inCount, 0, consumed, out, outCount);
    }

    void restart() override {
        if (handle_ != nullptr) {
            resample_close(handle_);
            handle_ = nullptr;
        }
        open();
    }

private:
    void open() {
        handle_ = resample_open(highQuality_, factor_, factor_);
        if (handle_ == nullptr) {
            throw NOLVO::COMMON::RhuRuntimeErrorException("ResamplerLibresample: resample_open failed");
        }
    }

    int highQuality_;
    double factor_;
    void* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<ResampleConverter> createLibresampleConverter(bool highQuality, double factor) {
    return std::make_unique<LibresampleConverter>(highQuality, factor);
}

}  // namespace NOLVO::DSP
