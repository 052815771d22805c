#include "lib/embedded_ui.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace nimbrel {

const EmbeddedFile* find_embedded_file(std::string_view path) {
    const auto files = embedded_ui_files();
    const auto it = std::find_if(files.begin(), files.end(), [&](const EmbeddedFile& f) { return f.path == path; });
    return it == files.end() ? nullptr : &*it;
}

std::string decompress(const EmbeddedFile& file) {
    std::string out(file.size, '\0');
    size_t size = file.size;
    // The stored size comes from the same build as the bytes; a mismatch means a
    // broken build, not bad input.
    if (BrotliDecoderDecompress(file.compressed_size, file.compressed, &size, reinterpret_cast<uint8_t*>(out.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != file.size) {
        throw std::runtime_error(std::string("embedded file is damaged: ") + file.path);
    }
    return out;
}

}  // namespace nimbrel
