"""The timed blocks of raw benchmark output (RESULT lines), as medians."""
import re
import statistics


def read(path):
    """The median us of every (scene, variant) in the file, and the program's
    name its lines give."""
    times, impl = {}, ""
    for line in open(path):
        if not line.startswith("RESULT "):
            continue
        kv = dict(re.findall(r"(\S+?)=(\S+)", line))
        times.setdefault((kv["scene"], kv["variant"]), []).append(float(kv["us"]))
        impl = kv["impl"]
    return {k: statistics.median(v) for k, v in times.items()}, impl


def fmt(x):
    """A time with the digits that matter at its size."""
    if x >= 10000:
        return "%.0f" % x
    if x >= 100:
        return "%.1f" % x
    if x >= 1:
        return "%.2f" % x
    return "%.3f" % x
