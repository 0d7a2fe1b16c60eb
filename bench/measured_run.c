/* Runs a program and writes its peak resident memory (KiB) and wait status, as wait4 gives
 * them, to descriptor 3: "PEAK STATUS\n". bench_peers starts every process it measures
 * through this small one, because a process started straight from the large benchmark
 * would count the benchmark's own peak as its own (the kernel keeps the peak of the memory
 * a process execs away from). */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    dprintf(3, "%ld %d\n", usage.ru_maxrss, status);
    return 0;
}
