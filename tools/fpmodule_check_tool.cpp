#include <cstdio>

int main() {
    std::fputs("fpmodule-check-tool: not built yet\n", stderr);
    return 1;
}
