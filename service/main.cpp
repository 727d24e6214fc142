#include <cstdio>

int main() {
    std::fputs("trfinger-service: not built yet\n", stderr);
    return 1;
}
