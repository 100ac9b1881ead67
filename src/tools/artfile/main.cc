// artfile: placeholder until the tool lands.
#include <cstdio>
int main() {
  std::fprintf(stderr, "artfile: not built yet\n");
  return 1;
}
