"""Turns the raw results of bench/run into Markdown tables.

Usage: report.py OUT_DIR BIG_ID MEDIUM_ID
"""

import json
import sys
from pathlib import Path

FLOOR = "curl (floor)"
GZIP_FLOOR = "curl --compressed (floor)"
PEERS = ["curl | jq -S .", "python3 json sorted"]
CLIENT_ROWS = ["pardenvale --json detail", "pardenvale detail"]
# Limits on the large record. The client always offers gzip, so its floor is
# the transfer of the same gzip body, decoded.
TIME_TARGETS = {"pardenvale --json detail": 6.0, "pardenvale detail": 5.0}
RSS_TARGET = 3.0
STATUS_TARGET = 1.2


def medians(*paths):
    found = {}
    for path in paths:
        for result in json.loads(path.read_text())["results"]:
            found[result["command"]] = result["median"]
    return found


def record_medians(out, record):
    return medians(out / f"{record}.json", out / f"{record}-peers.json")


def cell(label):
    return label.replace("|", "\\|")


def rss_table(path):
    rss = {}
    for line in path.read_text().splitlines():
        group, label, kilobytes = line.split("\t")
        rss[(group, label)] = int(kilobytes) * 1024
    return rss


def sizes_table(path):
    sizes = {}
    for line in path.read_text().splitlines():
        record, plain, gzipped = line.split("\t")
        sizes[record] = (int(plain), int(gzipped))
    return sizes


def mb(n):
    return f"{n / 1e6:.1f}"


def verdict(ok):
    return "met" if ok else "MISSED"


def record_table(record, times, rss, size):
    plain, gzipped = size
    lines = [
        f"### `detail {record} --include-words`: body {mb(plain)} MB ({mb(gzipped)} MB gzip)",
        "",
        "| command | median (s) | x floor | x gzip floor | x curl\\|jq | x python3 "
        "| peak RSS (MB) | RSS / body |",
        "|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for label, median in times.items():
        peak = rss[(record, label)]
        peer_ratios = [f"{median / times[p]:.2f}" for p in PEERS]
        lines.append(
            f"| {cell(label)} | {median:.3f} | {median / times[FLOOR]:.2f} "
            f"| {median / times[GZIP_FLOOR]:.2f} | {' | '.join(peer_ratios)} "
            f"| {mb(peak)} | {peak / plain:.2f} |"
        )
    return lines


def target_lines(record, times, rss, plain):
    lines = []
    for label, limit in TIME_TARGETS.items():
        ratio = times[label] / times[GZIP_FLOOR]
        lines.append(
            f"- `{label}`: {ratio:.2f}x the gzip floor "
            f"({times[label] / times[FLOOR]:.2f}x the plain one), target {limit:g}x: "
            f"{verdict(ratio <= limit)}"
        )
    for label in CLIENT_ROWS:
        ratio = rss[(record, label)] / plain
        lines.append(
            f"- `{label}` peak RSS: {ratio:.2f}x the body, target {RSS_TARGET:g}x: "
            f"{verdict(ratio <= RSS_TARGET)}"
        )
    return lines


def main():
    out, big, medium = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    rss = rss_table(out / "rss.tsv")
    sizes = sizes_table(out / "sizes.tsv")
    report = ["## pardenvale benchmark", ""]
    report.append(
        "Medians of hyperfine runs against a local sandbox; x columns divide the row's "
        "median by the named command's median (below 1 is faster). The client always "
        "asks for gzip, so `curl --compressed` is its transfer floor. Peak RSS is the "
        "median of three runs (one for jq and Python) as GNU time reports it."
    )
    report.append("")
    for record in (big, medium):
        times = record_medians(out, record)
        report += record_table(record, times, rss, sizes[record]) + [""]
    status = medians(out / "status.json")
    curl_status, pv_status = status["curl -s (status)"], status["pardenvale status"]
    report += [
        "### `status`",
        "",
        "| command | median (ms) | x curl -s | peak RSS (MB) |",
        "|---|---:|---:|---:|",
    ]
    for label, median in status.items():
        report.append(
            f"| {label} | {median * 1e3:.1f} | {median / curl_status:.2f} "
            f"| {mb(rss[('status', label)])} |"
        )
    report += ["", f"### Targets (on {big})", ""]
    report += target_lines(big, record_medians(out, big), rss, sizes[big][0])
    ratio = pv_status / curl_status
    report.append(
        f"- `pardenvale status`: {ratio:.2f}x `curl -s`, target {STATUS_TARGET:g}x: "
        f"{verdict(ratio <= STATUS_TARGET)}"
    )
    print("\n".join(report))


if __name__ == "__main__":
    main()
