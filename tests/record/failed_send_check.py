"""Checks the probe log of a run whose sends were refused for a while (the route to the target
gone): every probe once, in order; the refused ones logged send-failed, in one run with answered
probes before and after it; nothing lost; the summary counts them.
Usage: failed_send_check.py LOG TARGET. Prints figures; exits 1 on a mismatch."""
import itertools
import sys

log, target = sys.argv[1], sys.argv[2]
lines = open(log).read().replace("\r", "").splitlines()
rows = [l.split(",") for l in lines[1:] if not l.startswith("#")]
summaries = [l for l in lines if l.startswith("# summary,")]
failures = []
if lines[0] != "time,target,probe,result,status,rtt_ms":
    failures.append("header: %r" % lines[0])
if [int(r[2]) for r in rows] != list(range(len(rows))):
    failures.append("probe numbers not 0, 1, 2 ... once each: %s" % [r[2] for r in rows][:20])
if any(r[1] != target for r in rows):
    failures.append("target column")
results = [r[3] for r in rows]
runs = [(result, len(list(group))) for result, group in itertools.groupby(results)]
print("%s: %d probes, runs of results: %s" % (log, len(rows), " ".join("%s*%d" % r for r in runs)))
if [r[0] for r in runs] != ["ok", "send-failed", "ok"]:
    failures.append("not answered, refused, answered in that order")
failed = results.count("send-failed")
if failed < 5:
    failures.append("only %d probes logged send-failed" % failed)
if any(r[3] == "send-failed" and (r[4] != "" or r[5] != "") for r in rows):
    failures.append("a send-failed line with a status or a round trip")
if len(summaries) != 1 or ",send-failed=%d," % failed not in summaries[0] or ",lost=0," not in summaries[0]:
    failures.append("summary: %s" % summaries)
for f in failures:
    print("mismatch: " + f)
sys.exit(1 if failures else 0)
