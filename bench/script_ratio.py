#!/usr/bin/python3
"""The scenes written as scripts against their C++ forms, target by target.
usage: script_ratio.py CPP_RAW SCRIPT_RAW [CPP_RAW SCRIPT_RAW]... > table.md
Times are the medians of all timed blocks (RESULT lines); the bound is how
much slower the script form may be: 1.5 for S2-1000, 1.3 for S4-1000."""
import sys

import medians

BOUNDS = {("S2-1000", "run"): 1.5, ("S4-1000", "detect"): 1.3}


print("| scene | C++ form | us | script form | us | ratio | bound | within |")
print("|---|---|---|---|---|---|---|---|")
paths = sys.argv[1:]
for cpp_path, script_path in zip(paths[::2], paths[1::2]):
    cpp, cpp_impl = medians.read(cpp_path)
    script, script_impl = medians.read(script_path)
    for key, bound in BOUNDS.items():
        if key not in cpp or key not in script:
            continue
        ratio = script[key] / cpp[key]
        print("| %s | %s | %.1f | %s | %.1f | %.2f | %.1f | %s |" % (
            key[0], cpp_impl, cpp[key], script_impl, script[key], ratio, bound,
            "yes" if ratio <= bound else "NO"))
