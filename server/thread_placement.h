#pragma once
// Where the server's threads run. When the operator gives the process one core per network loop,
// fewer than the machine has (taskset, a cpuset), each loop keeps one of them: left to the
// scheduler, two busy loops were seen sharing one core for up to a second while the other stood
// idle, and every connection of both loops waited. Background work (rows written behind, log checkpoints) takes
// only the time the loops leave over.
#include <string>
#include <vector>

namespace valcor::server {

// The core for each of `loops` network loops, given the cores the process may use and the number the
// machine has; empty when the scheduler places them: the process may use every core, or not one core
// per loop (other processes may share the cores, as two servers given the same ones).
std::vector<int> loop_cores(const std::vector<int>& allowed, int machine_cores, int loops);
// The cores the calling thread may run on, in order.
std::vector<int> allowed_cores();
int machine_cores();
void keep_this_thread_on(int core);
// The name shown for the calling thread (by top -H, ps -L), at most 15 characters.
void name_this_thread(const std::string& name);
// The calling thread yields its core to any other that wants it, keeping only a small share, so that
// work nobody waits for still moves on when the cores are busy.
void make_this_thread_background();

}  // namespace valcor::server
