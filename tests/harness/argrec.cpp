// argrec FILE ARG...: appends one line to FILE, its arguments separated by
// tabs, and exits 0 (with ARGREC_EXIT in its environment, that status): a
// command that records how it was called.
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    FILE *f = std::fopen(argv[1], "a");
    if (!f) return 2;
    for (int i = 2; i < argc; i++) std::fprintf(f, "%s%s", i > 2 ? "\t" : "", argv[i]);
    std::fputc('\n', f);
    std::fclose(f);
    const char *code = std::getenv("ARGREC_EXIT");
    return code ? std::atoi(code) : 0;
}
