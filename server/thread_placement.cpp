#include "server/thread_placement.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace valcor::server {

std::vector<int> loop_cores(const std::vector<int>& allowed, int machine_cores, int loops) {
    const int given = static_cast<int>(allowed.size());
    if (loops <= 0 || given >= machine_cores || given != loops) return {};
    return allowed;
}

std::vector<int> allowed_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    return cores;
}

int machine_cores() { return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)); }

void keep_this_thread_on(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

void name_this_thread(const std::string& name) { ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str()); }

void make_this_thread_background() {
    // Batch: it never preempts a thread that wakes; nice 19: about 1.5% of a core against a busy
    // thread, so it falls behind but never stops. (SCHED_IDLE would keep almost nothing, and an
    // unprivileged thread cannot leave it again.)
    sched_param none{};
    ::sched_setscheduler(0, SCHED_BATCH, &none);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

}  // namespace valcor::server
