// libFuzzer entry: the text view's editing operations from arbitrary bytes.
#include "tests/soak/TextEditScript.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string error = TextEditScript::Run(data, size);
    if (!error.empty()) {
        std::fprintf(stderr, "text_edit_fuzz: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
