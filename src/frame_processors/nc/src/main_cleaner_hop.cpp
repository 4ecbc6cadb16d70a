// One hop of the main cleaner: features, mask inference and mask
// post-processing, the statistics energies, the level blend, synthesis and
// the CSD scoring of the removed signal.
#include <algorithm>
#include <cmath>

#include "nc_network_checks.h"
#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/containers/cyclic_block_data.h"
#include "nolvo/dsp/en_threshold.h"
#include "nolvo/dsp/mean_energy.h"
#include "nolvo/dsp/nolvo_dsp_fft.h"
#include "nolvo/dsp/resampler.h"
#include "nolvo/fp_common/nolvo_fp_common.h"
#include "nolvo/infer/executable_network.h"
#include "nolvo/nc/main_cleaner.h"
#include "nolvo/nc/side_classifier.h"

namespace NOLVO::Audio::NoiseCancellation {

namespace {

// A loudness mean at or below this counts as silence: the scale stays 1.
constexpr double kMinRescaleMean = 1e-6;
// Levels from this value up (the float just below 100) leave the mask as the
// network made it.
constexpr float kFullSuppressionLevel = 99.99999f;
// Soft mask shaping: knee 0.05, slopes 1 and 3.
constexpr double kSmoothModifyA = 1.0;
constexpr double kSmoothModifyB = 3.0;
constexpr double kSmoothModifyKnee = 0.05;
// Exactly 2^-15: a float sample times it is the very double that dividing
// by 32768 gives, without a division per sample.
constexpr double kSampleScaleInverse = 1.0 / 32768.0;

double meanSquareScaled(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float sample : samples) {
        const double x = sample * kSampleScaleInverse;
        sum += x * x;
    }
    return samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
}

}  // namespace

bool MainCleaner::mainCleaner(const float* src, std::vector<float>& out) {
    preProcess(src, out);
    infer(out);
    postProcess(out);
    return true;
}

bool MainCleaner::preProcess(const float* src, std::vector<float>& v) {
    frozen_ = false;
    // Analysis window and spectrum.
    v.assign(src, src + windowSize_);
    blas_->vectorMultVector(v, window_, v);
    if (energyThresholdEnabled_) {
        energyThreshold_->setCurrentData(v);
    }
    fft_->computeForward(v, spectrum_);
    // Freeze gate with hysteresis on the raw window's mean square: a quiet
    // hop gets no features and leaves the loudness and feature histories as
    // they are.
    if (config_.pnc.freezeHighEnThr > 0.0f && config_.pnc.freezeLowEnThr > 0.0f) {
        frozen_ = meanEnergy_->getFreezeStatus(src, windowSize_);
    }
    if (frozen_) {
        v.assign(featureCount_, 0.0f);
        return true;
    }
    // Rescaled band power, octave band sums, log, normalisation.
    rescaleCoef(src, spectrum_, v);
    NOLVO::FpCommon::vectorSizeReducer(v, static_cast<size_t>(config_.compressRate));
    NOLVO::FpCommon::calcLogPlusConst(v, config_.lpsEps);
    normalize(v);
    return true;
}

void MainCleaner::rescaleCoef(const float* src, const std::vector<std::complex<float>>& spectrum,
                              std::vector<float>& v) {
    float scale = 1.0f;
    if (config_.rescaleRange.rescale) {
        const float mean = meanEnergy_->setCurrentData(src, windowSize_);
        if (mean > kMinRescaleMean) {
            scale = config_.rescaleRange.ampl / std::sqrt(mean);
        }
    }
    NOLVO::FpCommon::calcRescaleAbsAndFiltr(spectrum, v, scale, bandStart_, bandEnd_);
}

void MainCleaner::normalize(std::vector<float>& v) {
    featureHistory_->consume(featureCount_);
    if (!historySeeded_) {
        // The hops before the first one are taken as silence: the log
        // feature of a zero band, ln(lpsEps).
        if (config_.frameCount >= 2) {
            const uint64_t seeded = static_cast<uint64_t>(config_.frameCount - 1) * featureCount_;
            featureHistory_->consume(seeded);
            featureHistory_->appendZeros(seeded);
            std::fill_n(featureHistory_->tailData(seeded), seeded, std::log(config_.lpsEps));
        }
        historySeeded_ = true;
    }
    featureHistory_->append(v.data(), v.size());
    NOLVO::FpCommon::calcMinusMuDivSd(v, *featureHistory_, config_.normalizationParams.weight_MU,
                                      config_.normalizationParams.weight_SD);
}

bool MainCleaner::infer(std::vector<float>& v) {
    if (frozen_) {
        reportHop(HopTap::HopKind::Frozen, v);
        return true;
    }
    if (tap_ != nullptr) {
        tapInput_ = v;
    }
    if (skipCurrent_) {
        // Too loud to ask the network: a unity band mask, the network's state
        // does not advance.
        v.assign(config_.normalizationParams.weight_MU.size(), 1.0f);
        reportHop(HopTap::HopKind::Skipped, v);
        return true;
    }
    runNetwork(v);
    reportHop(HopTap::HopKind::Evaluated, v);
    return true;
}

void MainCleaner::runNetwork(std::vector<float>& v) {
    auto& inputs = network_->getInputs();
    auto& outputs = network_->getOutputs();
    NOLVO_ASSERT((inputs.size() == 1 && outputs.size() == 1) || (inputs.size() == 2 && outputs.size() == 2),
                 "Invalid input sizes.");
    NOLVO_ASSERT(inputs[0].getName() == "Input", "Invalid input name.");
    NOLVO_ASSERT(outputs[0].getName() == "Output", "Invalid output name.");

    if (inputs[0].isDynamic()) {
        inputShape_[1] = static_cast<int64_t>(v.size());
        network_->reshapeTensor(inputs[0], inputShape_);
    }
    const int inputPrecision = static_cast<int>(inputs[0].info.precision);
    if (inputPrecision == NetworkChecks::kPrecisionFloat16) {
        throw NOLVO::COMMON::RhuRuntimeErrorException("FP16 models are not supported on this platform.");
    }
    if (inputPrecision != NetworkChecks::kPrecisionFloat32) {
        throw NOLVO::COMMON::RhuRuntimeErrorException(
            "Noise cancelling networks only support float32 and float16 precisions.");
    }
    NetworkChecks::requireInputRoom(inputs[0], v.size(), "MainCleaner::infer");
    std::copy(v.begin(), v.end(), static_cast<float*>(inputs[0].data));

    network_->evaluate();

    const int outputPrecision = static_cast<int>(outputs[0].info.precision);
    if (outputPrecision == NetworkChecks::kPrecisionFloat16) {
        throw NOLVO::COMMON::RhuRuntimeErrorException("FP16 models are not supported on this platform.");
    }
    if (outputPrecision != NetworkChecks::kPrecisionFloat32) {
        throw NOLVO::COMMON::RhuRuntimeErrorException(
            "Noise cancelling networks only support float32 and float16 precisions.");
    }
    // The mask needs exactly one gain per band; anything else would spread a
    // wrong count of values over the bins.
    NetworkChecks::requireOutputShape(outputs[0], featureCount_, "MainCleaner::infer");
    const auto* gains = static_cast<const float*>(outputs[0].data);
    v.assign(gains, gains + featureCount_);
}

bool MainCleaner::postProcess(std::vector<float>& v) {
    const bool statsOn = !frameConfig_.statsDisabled;
    const bool csdOn = config_.csdEnabled && statsOn;
    // 1-10. Band gains to the final mask m, kept in previousMask_.
    buildMask(v, csdOn);
    std::vector<float>& mask = previousMask_;
    // 11. Statistics energies, before the level blend.
    if (statsOn) {
        measureEnergies(mask);
    }
    // 12. The level blend changes the kept mask itself.
    const bool blended = blendLevel(mask);
    // 13-17. Masked (or bypassed) spectrum back to time, shaped, windowed.
    synthesize(mask, statsOn && !blended, v);
    // 18. CSD score of the removed signal.
    if (csdOn) {
        inverseMasked(noiseMask_, timeScratch_);
        scoreCsd(timeScratch_);
    }
    // 19. Optional limit on the largest positive sample.
    if (config_.clipFix.apply) {
        NOLVO::FpCommon::applyClipFix(v, config_.clipFix.point);
    }
    return true;
}

void MainCleaner::shapeGains(std::vector<float>& gains) const {
    if (config_.smoothRmModify) {
        NOLVO::FpCommon::calcRmSmoothModify(kSmoothModifyA, kSmoothModifyB, kSmoothModifyKnee, gains);
    } else {
        NOLVO::FpCommon::calcRmPow(gains, 2.0f, 0, 0);
    }
}

void MainCleaner::spreadOverBins(std::vector<float>& gains, float outside) const {
    NOLVO::FpCommon::vectorSizeEnlarger(gains, static_cast<size_t>(config_.compressRate));
    NOLVO::FpCommon::calcRmAddNulls(gains, bandStart_, bandEnd_, coefficientNumber_);
    std::fill(gains.begin(), gains.begin() + static_cast<std::ptrdiff_t>(bandStart_), outside);
    std::fill(gains.begin() + static_cast<std::ptrdiff_t>(bandEnd_), gains.end(), outside);
}

void MainCleaner::buildMask(std::vector<float>& v, bool csdOn) {
    // Both masks are shaped value by value, and spreading the band gains over
    // their bins only copies values: shaping the F band gains and then
    // spreading them gives every bin exactly the value that shaping the bins
    // would, with a fraction of the power calls. Bins outside the band get
    // the shaping of a zero gain.
    if (csdOn) {
        noiseMask_.resize(v.size());
        const float power = config_.csdConfig.rmPower;
        std::transform(v.begin(), v.end(), noiseMask_.begin(),
                       [power](float gain) { return std::pow(1.0f - gain, power); });
        spreadOverBins(noiseMask_, outsideNoiseGain_);
    }
    shapeGains(v);
    spreadOverBins(v, outsideGain_);
    if (config_.highFreqSmooth) {
        NOLVO::FpCommon::calcRmPow(v, 2.0f, v.size() / 2, 0);
    }
    if (smoothCoef_ != 1.0f) {
        // The first smoothed hop has no previous mask: it starts from its
        // own, which leaves it unchanged.
        if (previousMask_.size() != v.size()) {
            previousMask_ = v;
        }
        NOLVO::FpCommon::calcRmSmooth(previousMask_, v, coefficientNumber_, smoothCoef_);
    }
    std::swap(v, previousMask_);
    std::vector<float>& mask = previousMask_;
    if (config_.enableRmThreshold) {
        NOLVO::FpCommon::applyRmThreshold(mask, config_.rmThreshold);
    }
    if (config_.energyThresholdCut.enable) {
        energyThreshold_->applyEnThreshold(mask);
    }
}

void MainCleaner::inverseMasked(const std::vector<float>& mask, std::vector<float>& out) {
    blas_->vectorMultVector(spectrum_, mask, maskedSpectrum_);
    fft_->computeBackward(maskedSpectrum_, out);
}

void MainCleaner::measureEnergies(const std::vector<float>& mask) {
    NvStats::Stats& stats = statsCalculator_->getStats();
    inverseMasked(mask, voiceSignal_);
    stats.voiceEnergy = meanSquareScaled(voiceSignal_);
    // The removed part: the complement of the mask, bin by bin.
    noiseComplement_.resize(mask.size());
    std::transform(mask.begin(), mask.end(), noiseComplement_.begin(), [](float gain) { return 1.0f - gain; });
    inverseMasked(noiseComplement_, timeScratch_);
    stats.noiseEnergy = meanSquareScaled(timeScratch_);
}

bool MainCleaner::blendLevel(std::vector<float>& mask) const {
    const float level = frameConfig_.noiseSuppressionLevel;
    if (!(level < kFullSuppressionLevel)) {
        return false;
    }
    const float keep = level / 100.0f;
    const float lift = (100.0f - level) / 100.0f;
    for (float& gain : mask) {
        gain = gain * keep + lift;
    }
    return true;
}

void MainCleaner::synthesize(const std::vector<float>& mask, bool voiceSignalReady, std::vector<float>& v) {
    if (frameConfig_.bypassProcessing) {
        // The windowed input resynthesised without any mask.
        fft_->computeBackward(spectrum_, v);
    } else if (voiceSignalReady) {
        // The statistics have just transformed X·m with this very mask: the
        // same inverse, bit for bit, without a second transform.
        std::swap(v, voiceSignal_);
    } else {
        inverseMasked(mask, v);
    }
    if (config_.volumeUp.apply) {
        NOLVO::FpCommon::inplaceVolumeUp(v, config_.volumeUp.perc);
    }
    blas_->vectorMultVector(v, window_, v);
}

void MainCleaner::scoreCsd(const std::vector<float>& removed) {
    const uint64_t csdStep = static_cast<uint64_t>(config_.csdConfig.step);
    // Working rate to the CSD rate, then the CSD analysis window.
    std::vector<float>& w = csdResampled_;
    csdResampler_->resample(removed, w);
    NOLVO_ASSERT(w.size() == csdWindow_.size(), "Invalid csd frame size.");
    blas_->vectorMultVector(w, csdWindow_, w);
    if (csdOverlap_.empty()) {
        // The first scored hop only fills the overlap buffer.
        csdOverlap_ = w;
        return;
    }
    for (uint64_t i = 0; i + csdStep < csdOverlap_.size() && i + csdStep < w.size(); ++i) {
        csdOverlap_[csdStep + i] += w[i];
    }
    const std::optional<float> probability = csdCleaner_->mainCleaner(csdOverlap_.data(), sideScratch_);
    if (probability) {
        statsCalculator_->getStats().voiceProb = *probability;
    }
    // Keep the fully added second half and start the next one.
    std::copy(csdOverlap_.begin() + static_cast<std::ptrdiff_t>(csdStep), csdOverlap_.end(), csdOverlap_.begin());
    std::copy(w.begin() + static_cast<std::ptrdiff_t>(csdStep), w.end(),
              csdOverlap_.end() - static_cast<std::ptrdiff_t>(w.size() - csdStep));
}

}  // namespace NOLVO::Audio::NoiseCancellation
