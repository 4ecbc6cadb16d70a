// Reads a native weight file with createWeightFromModelBlob and prints the
// values asked for as JSON, so that the package tool's tests can check the
// library reads what the tool writes and refuses what the tool refuses.
//   weight_dump FILE [KEY:CODE...]
// Prints {"ok": true, "count", "version", "values": {KEY: value or null}} where
// a vector is [floats], a matrix {"shape": [r, c], "data": [...]}, a tensor
// {"shape": [...], "data": [...]} and lists are arrays of those; null means no
// value of that type under the key. On failure {"ok": false, "message": text}.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "nolvo/weights/weight.h"

using nlohmann::json;
using NOLVO::BLAS::Tensor;
using NOLVO::Containers::Matrix;

namespace {

json toJson(const Matrix& m) {
    return {{"shape", {m.rowSize(), m.colSize()}}, {"data", m.vector()}};
}

json toJson(const Tensor& t) {
    return {{"shape", t.getShape()}, {"data", t.data()}};
}

template <typename T>
json listToJson(const std::vector<T>& list) {
    json out = json::array();
    for (const T& item : list) out.push_back(toJson(item));
    return out;
}

json valueOf(const NOLVO::INFER::Weight& w, const std::string& key, int code) {
    switch (code) {
        case 0: if (auto p = w.getPointer<float>(key)) return *p; break;
        case 1: if (auto p = w.getPointer<int>(key)) return *p; break;
        case 2: if (auto p = w.getPointer<std::string>(key)) return json(std::vector<uint8_t>(p->begin(), p->end())); break;
        case 3: if (auto p = w.getPointer<std::vector<float>>(key)) return *p; break;
        case 4: if (auto p = w.getPointer<Matrix>(key)) return toJson(*p); break;
        case 5: if (auto p = w.getPointer<std::vector<std::vector<float>>>(key)) return *p; break;
        case 6: if (auto p = w.getPointer<std::vector<Matrix>>(key)) return listToJson(*p); break;
        case 7: if (auto p = w.getPointer<Tensor>(key)) return toJson(*p); break;
        case 8: if (auto p = w.getPointer<std::vector<Tensor>>(key)) return listToJson(*p); break;
        default: break;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: weight_dump FILE [KEY:CODE...]\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<uint8_t> blob((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    json out;
    try {
        const auto weight = NOLVO::INFER::createWeightFromModelBlob(blob);
        if (!weight) {
            out = {{"ok", false}, {"message", "null weight"}};
        } else {
            out = {{"ok", true}, {"count", weight->size()}, {"values", json::object()}};
            try {
                out["version"] = weight->getWeightVersion();
            } catch (const std::exception&) {
                out["version"] = nullptr;
            }
            for (int i = 2; i < argc; ++i) {
                const std::string arg = argv[i];
                const auto colon = arg.rfind(':');
                out["values"][arg.substr(0, colon)] = valueOf(*weight, arg.substr(0, colon), std::stoi(arg.substr(colon + 1)));
            }
        }
    } catch (const std::exception& e) {
        out = {{"ok", false}, {"message", e.what()}};
    }
    std::cout << out.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    return 0;
}
