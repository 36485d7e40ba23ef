// Started by the launcher test from a temporary program folder: writes where it runs and how it was
// called to the file named by KV_STUB_OUT (through a temporary file, so the reader sees all or nothing).
#include <cstdio>
#include <cstdlib>
#include <limits.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = std::getenv("KV_STUB_OUT");
    if (!out)
        return 2;
    char cwd[PATH_MAX] = {};
    char exe[PATH_MAX] = {};
    if (!::getcwd(cwd, sizeof cwd - 1))
        return 3;
    if (::readlink("/proc/self/exe", exe, sizeof exe - 1) < 0)
        return 4;
    const std::string tmp = std::string(out) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return 5;
    std::fprintf(f, "cwd=%s\nexe=%s\nargc=%d\nargv0=%s\n", cwd, exe, argc, argc > 0 ? argv[0] : "");
    std::fclose(f);
    return std::rename(tmp.c_str(), out) == 0 ? 0 : 6;
}
