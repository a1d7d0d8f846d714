#!/usr/bin/env python3
"""Runs a command and prints the peak memory of it and all its children.

Usage: bench/peak-memory.py REPORT COMMAND [ARGS...]
Writes one line to the file REPORT, "cgroup=BYTES rss=BYTES method=NAME",
and exits with the command's status:
  cgroup  the peak of a fresh cgroup the command runs in: memory.peak of
          cgroup v2, memory.max_usage_in_bytes of cgroup v1 (both count the
          page cache of the files it writes); "-" where no cgroup can be made
  rss     the largest sum of the resident sets of the command's process
          tree, sampled from /proc every 10 ms (shared pages count in each
          process that maps them)
Standard input, output and error are the command's own.
"""
import os
import subprocess
import sys
import threading
import time


def make_cgroup():
    """A fresh cgroup with a memory peak to read, as (folder, peak file)."""
    name = "velmora-bench-%d" % os.getpid()
    candidates = []
    v2 = "/sys/fs/cgroup"
    if os.path.exists(os.path.join(v2, "cgroup.controllers")):
        with open("/proc/self/cgroup") as f:
            own = [l.split(":", 2)[2].strip() for l in f if l.startswith("0::")]
        base = os.path.join(v2, own[0].lstrip("/")) if own else v2
        candidates.append((base, "memory.peak"))
        candidates.append((v2, "memory.peak"))
    candidates.append(("/sys/fs/cgroup/memory", "memory.max_usage_in_bytes"))
    for base, peak in candidates:
        folder = os.path.join(base, name)
        try:
            os.mkdir(folder)
        except OSError:
            continue
        if os.path.exists(os.path.join(folder, peak)):
            return folder, peak
        os.rmdir(folder)
    return None, None


def tree_rss(root, page):
    """The summed resident set of root and its descendants, in bytes."""
    parents, rss = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            with open("/proc/%s/statm" % entry) as f:
                resident = int(f.read().split()[1])
        except (OSError, IndexError, ValueError):
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        pid = int(entry)
        parents[pid] = int(fields[1])
        rss[pid] = resident * page
    total = 0
    for pid in rss:
        p = pid
        while p and p != root:
            p = parents.get(p, 0)
        if p == root:
            total += rss[pid]
    return total


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    report, command = sys.argv[1], sys.argv[2:]
    folder, peak = make_cgroup()

    def enter():
        if folder:
            with open(os.path.join(folder, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))

    page = os.sysconf("SC_PAGE_SIZE")
    child = subprocess.Popen(command, preexec_fn=enter)
    highest = [0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            highest[0] = max(highest[0], tree_rss(child.pid, page))
            done.wait(0.01)

    sampler = threading.Thread(target=sample)
    sampler.start()
    status = child.wait()
    done.set()
    sampler.join()
    shown = "-"
    method = "rss"
    if folder:
        with open(os.path.join(folder, peak)) as f:
            shown = f.read().strip()
        method = peak
        # The cgroup is empty now; it may take a moment to let go.
        for _ in range(100):
            try:
                os.rmdir(folder)
                break
            except OSError:
                time.sleep(0.05)
    with open(report, "w") as f:
        f.write("cgroup=%s rss=%d method=%s\n" % (shown, highest[0], method))
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
