"""Turns the raw results of bench/run into Markdown tables.

Usage: report.py OUT_DIR RECORD_ID STATUS_ROUNDS
"""

import json
import statistics
import sys
from pathlib import Path

FLOOR = "curl (floor)"
GZIP_FLOOR = "curl --compressed (floor)"
PEERS = ["curl | jq -S .", "python3 json sorted"]
JSON_ROW = "pardenvale --json detail"
TEXT_ROW = "pardenvale detail"
CURL_STATUS = "curl -s (status)"
PV_STATUS = "pardenvale status"
# Limits on the record with word timings: peak RSS as a multiple of the
# compact body, wall time as a multiple of the plain transfer floor, and
# `status` against `curl -s` in paired rounds.
RSS_TARGETS = {JSON_ROW: 2.2, TEXT_ROW: 1.7}
TIME_TARGETS = {JSON_ROW: 6.0, TEXT_ROW: 5.0}
STATUS_TARGET = 1.05
BODIES = {
    "words": "with word timings (`--include-words`)",
    "plain": "without word timings",
}


def medians(*paths):
    found = {}
    for path in paths:
        for result in json.loads(path.read_text())["results"]:
            found[result["command"]] = result["median"]
    return found


def body_medians(out, body):
    return medians(out / f"{body}.json", out / f"{body}-peers.json")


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
        body, plain, gzipped = line.split("\t")
        sizes[body] = (int(plain), int(gzipped))
    return sizes


def mb(n):
    return f"{n / 1e6:.1f}"


def verdict(ok):
    return "met" if ok else "MISSED"


def body_table(record, body, times, rss, size):
    plain, gzipped = size
    lines = [
        f"### `detail {record}` {BODIES[body]}: body {mb(plain)} MB compact "
        f"({mb(gzipped)} MB gzip)",
        "",
        "| command | median (s) | x floor | x gzip floor | x curl\\|jq | x python3 "
        "| peak RSS (MB) | RSS / body |",
        "|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for label, median in times.items():
        peak = rss[(body, label)]
        peer_ratios = [f"{median / times[p]:.2f}" for p in PEERS]
        lines.append(
            f"| {cell(label)} | {median:.3f} | {median / times[FLOOR]:.2f} "
            f"| {median / times[GZIP_FLOOR]:.2f} | {' | '.join(peer_ratios)} "
            f"| {mb(peak)} | {peak / plain:.2f} |"
        )
    return lines


def footprint_lines(out, body, plain):
    return [
        f"Where the decoded document's memory goes ({BODIES[body]}, {mb(plain)} MB compact), "
        "as `json_footprint` counts it:",
        "",
        *(out / f"footprint-{body}.md").read_text().splitlines(),
    ]


def status_rounds(out, rounds):
    """Per round the medians of both commands; the rounds were run in turn."""
    found = []
    for round_number in range(1, rounds + 1):
        found.append(medians(out / f"status-{round_number}.json"))
    return found


def status_lines(out, rounds, rss):
    found = status_rounds(out, rounds)
    curl = statistics.median(r[CURL_STATUS] for r in found)
    pv = statistics.median(r[PV_STATUS] for r in found)
    ratio = statistics.median(r[PV_STATUS] / r[CURL_STATUS] for r in found)
    lines = [
        "### `status`",
        "",
        f"{rounds} rounds, each timing both commands (10 runs each, `hyperfine -N`); "
        "the ratio is the median of the rounds' ratios.",
        "",
        "| command | median (ms) | peak RSS (MB) |",
        "|---|---:|---:|",
        f"| {CURL_STATUS} | {curl * 1e3:.1f} | {mb(rss[('status', CURL_STATUS)])} |",
        f"| {PV_STATUS} | {pv * 1e3:.1f} | {mb(rss[('status', PV_STATUS)])} |",
        "",
        f"Paired ratio: {ratio:.3f}x `curl -s` "
        f"(rounds from {min(r[PV_STATUS] / r[CURL_STATUS] for r in found):.3f}x "
        f"to {max(r[PV_STATUS] / r[CURL_STATUS] for r in found):.3f}x).",
    ]
    return lines, ratio


def target_lines(out, rss, sizes, status_ratio):
    lines = []
    for body in BODIES:
        times = body_medians(out, body)
        plain = sizes[body][0]
        for label, limit in TIME_TARGETS.items():
            ratio = times[label] / times[FLOOR]
            lines.append(
                f"- {BODIES[body]}, `{label}`: {ratio:.2f}x the plain floor "
                f"({times[label] / times[GZIP_FLOOR]:.2f}x the gzip floor), target {limit:g}x: "
                f"{verdict(ratio <= limit)}"
            )
        for label, limit in RSS_TARGETS.items():
            ratio = rss[(body, label)] / plain
            lines.append(
                f"- {BODIES[body]}, `{label}` peak RSS: {ratio:.2f}x the body, "
                f"target {limit:g}x: {verdict(ratio <= limit)}"
            )
    lines.append(
        f"- `{PV_STATUS}`: {status_ratio:.3f}x `curl -s` (paired), target {STATUS_TARGET:g}x: "
        f"{verdict(status_ratio <= STATUS_TARGET)}"
    )
    return lines


def main():
    out, record, rounds = Path(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    rss = rss_table(out / "rss.tsv")
    sizes = sizes_table(out / "sizes.tsv")
    report = ["## pardenvale benchmark", ""]
    report.append(
        "Medians of hyperfine runs against a local sandbox that answers compact JSON; "
        "x columns divide the row's median by the named command's median (below 1 is "
        "faster). The client always asks for gzip, so `curl --compressed` is the transfer "
        "it cannot beat; the targets are set against plain `curl`. Peak RSS is the median "
        "of three runs (one for jq and Python) as GNU time reports it, divided by the "
        "compact body."
    )
    report.append("")
    for body in BODIES:
        times = body_medians(out, body)
        report += body_table(record, body, times, rss, sizes[body]) + [""]
        report += footprint_lines(out, body, sizes[body][0]) + [""]
    status, status_ratio = status_lines(out, rounds, rss)
    report += status + [""]
    report += [f"### Targets (on {record})", ""]
    report += target_lines(out, rss, sizes, status_ratio)
    print("\n".join(report))


if __name__ == "__main__":
    main()
