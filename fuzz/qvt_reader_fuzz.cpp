// libFuzzer target for the rich-text message reader: any bytes are read as a message stream
// into a model that already holds text; a refused stream must leave that text as it was.
//
// Build with clang (from the repository root):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLEDSUITE_TESTS=OFF -DLEDSUITE_BENCH=OFF \
//     -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link"
//   cmake --build build-fuzz --target kvt_text
//   clang++ -std=c++20 -fsanitize=address,undefined,fuzzer -I. fuzz/qvt_reader_fuzz.cpp \
//     build-fuzz/signsoft/text/libkvt_text.a build-fuzz/signsoft/sign/libkvt_sign.a \
//     build-fuzz/signsoft/base/libkvt_base.a build-fuzz/platform/gdi/libplatform_gdi.a \
//     build-fuzz/platform/core/libplatform_core.a $(pkg-config --libs freetype2 fontconfig) -lz -ljpeg \
//     -o build-fuzz/qvt_reader_fuzz
//   build-fuzz/qvt_reader_fuzz fuzz/corpus/qvt_reader
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/core/exception.h"
#include "signsoft/text/qvt_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQVEditModel model;
    model.InsertTyped(u"keep");
    const std::vector<uint8_t> before = qvt::SaveToBytes(model, false);
    platform::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        qvt::LoadFromStream(model, stream, true);
    } catch (const platform::Exception&) {
        if (qvt::SaveToBytes(model, false) != before) abort();
        return 0;
    }
    // What was read is written again and reads back to the same bytes.
    const std::vector<uint8_t> saved = qvt::SaveToBytes(model, false);
    TQVEditModel again;
    platform::MemoryStream copy(saved);
    qvt::LoadFromStream(again, copy, true);
    if (qvt::SaveToBytes(again, false) != saved) abort();
    return 0;
}
