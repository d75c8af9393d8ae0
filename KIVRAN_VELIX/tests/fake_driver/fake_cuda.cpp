// A stand-in for the CUDA driver with three devices of compute capability
// 1.2, 1.3 and 7.5, so that the device choice can be tested without a GPU.

extern "C" {
__attribute__((visibility("default"))) int cuInit(unsigned) { return 0; }
__attribute__((visibility("default"))) int cuDriverGetVersion(int* v) {
  *v = 12040;
  return 0;
}
__attribute__((visibility("default"))) int cuDeviceGetCount(int* n) {
  *n = 3;
  return 0;
}
__attribute__((visibility("default"))) int cuDeviceGet(int* d, int ordinal) {
  *d = ordinal;
  return 0;
}
__attribute__((visibility("default"))) int cuDeviceGetName(char* name, int length, int d) {
  const char* names[] = {"Old", "Older", "Modern"};
  int i = 0;
  for (; names[d][i] && i < length - 1; ++i) name[i] = names[d][i];
  name[i] = 0;
  return 0;
}
__attribute__((visibility("default"))) int cuDeviceGetAttribute(int* value, int attribute, int d) {
  const int major[] = {1, 1, 7}, minor[] = {2, 3, 5};
  *value = attribute == 75 ? major[d] : minor[d];
  return 0;
}
}
