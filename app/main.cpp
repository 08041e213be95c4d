#include <cstdio>

int main() {
  std::puts("Pawnstride");
  return 0;
}
