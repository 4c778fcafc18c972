"""Compares a probe log with a capture of the same run: every request on the wire is in the
log once, in order, and the lost ones are the ones the wire's filter dropped.
Usage: log_check.py LOG PCAP TARGET DROPPED. Prints figures; exits 1 on a mismatch."""
import os
import statistics
import sys
from datetime import datetime

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "net"))
from icmp_wire_check import packets  # noqa: E402

log, pcap, target, dropped = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
failures = []
lines = open(log).read().splitlines()
if lines[0] != "time,target,probe,result,status,rtt_ms":
    failures.append("header: %r" % lines[0])
rows = [l.split(",") for l in lines[1:] if not l.startswith("#")]
summaries = [l for l in lines if l.startswith("# summary,")]
notes = [l for l in lines[1:] if l.startswith("#") and not l.startswith("# summary,")]
if notes:
    failures.append("notes in the log: %s" % notes[:3])

# Requests and replies on the wire, by the cycle number in the payload's first 4 bytes.
sent, answered = {}, {}
for when, ip in packets(pcap):
    if len(ip) < 40 or ip[9] != 1:
        continue
    icmp = ip[(ip[0] & 15) * 4:]
    if len(icmp) != 8 + 12 or icmp[0] not in (0, 8):
        continue
    cycle = int.from_bytes(icmp[8:12], "big")
    (sent if icmp[0] == 8 else answered).setdefault(cycle, when)

numbers = [int(r[2]) for r in rows]
if numbers != list(range(len(numbers))):
    failures.append("probe numbers not 0, 1, 2 ... once each: %s" % numbers[:20])
if any(r[1] != target for r in rows):
    failures.append("target column")
logged = set(numbers)
missing = sorted(c for c in sent if c not in logged and c < len(numbers))
if missing:
    failures.append("requests on the wire not in the log: %s" % missing[:10])
unsent = sorted(n for n in logged if n not in sent)
if unsent:
    failures.append("logged probes the wire never saw: %s" % unsent[:10])

lost = [int(r[2]) for r in rows if r[3] == "lost"]
ok = [r for r in rows if r[3] == "ok"]
others = [r for r in rows if r[3] not in ("ok", "lost")]
if others:
    failures.append("other results: %s" % others[:3])
if len(lost) != dropped:
    failures.append("lost %d, the filter dropped %d" % (len(lost), dropped))
steps = sorted(set(b - a for a, b in zip(lost, lost[1:])))
if lost and steps != [5]:
    failures.append("lost probes not every fifth: steps %s" % steps)
unanswered_ok = [r[2] for r in ok if int(r[2]) not in answered]
if unanswered_ok:
    failures.append("ok without a reply on the wire: %s" % unanswered_ok[:10])

# Round trips against the wire's, and the wall-clock times against the capture's.
extra, offset = [], []
for r in ok:
    n = int(r[2])
    if n in sent and n in answered:
        extra.append(float(r[5]) - (answered[n] - sent[n]) * 1000)
for r in rows:
    n = int(r[2])
    if n in sent:
        t = datetime.strptime(r[0], "%Y-%m-%dT%H:%M:%S.%fZ")
        epoch = (t - datetime(1970, 1, 1)).total_seconds()
        offset.append((epoch - sent[n]) * 1000)
below = [e for e in extra if e < -0.05]
if below:
    failures.append("%d round trips shorter than on the wire, by up to %.3f ms" % (len(below), -min(below)))
if offset and abs(statistics.median(offset)) > 1000:
    failures.append("log times %.1f ms off the capture's" % statistics.median(offset))
if len(summaries) != 1 or ("lost=%d," % dropped) not in summaries[0] or ("ok=%d," % len(ok)) not in summaries[0]:
    failures.append("summary: %s" % summaries)

print("logged=%d ok=%d lost=%d dropped_by_filter=%d wire_requests=%d" % (len(rows), len(ok), len(lost), dropped, len(sent)))
if extra:
    print("log_minus_wire_rtt_ms median=%.3f max=%.3f" % (statistics.median(extra), max(extra)))
if offset:
    print("log_minus_capture_time_ms median=%.3f" % statistics.median(offset))
print(summaries[0] if summaries else "no summary")
for f in failures:
    print("mismatch: " + f)
sys.exit(1 if failures else 0)
