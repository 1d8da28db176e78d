// Stands in for the program in the hand-off tests: writes the number of its arguments and each argument
// (NUL-terminated) into the file named by OK_STUB_RECORD, then ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* record = std::getenv("OK_STUB_RECORD");
    if (!record)
        return 2;
    std::FILE* f = std::fopen(record, "wb");
    if (!f)
        return 3;
    std::fprintf(f, "%d", argc - 1);
    std::fputc('\0', f);
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
    return std::fclose(f) == 0 ? 0 : 4;
}
