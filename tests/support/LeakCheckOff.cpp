// Linked only into the programs that draw through a real GL driver: the driver's own threads
// leave allocations behind that the leak checker can't tell from ours. Every other check of
// the sanitizers stays on.
extern "C" int __lsan_is_turned_off() { return 1; }
