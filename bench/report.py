"""Turns the raw results of bench/run into Markdown tables.

Usage: report.py OUT_DIR RECORD_ID STATUS_ROUNDS
"""

import json
import math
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


SHAPES = {
    "words": "words",
    "no-words": "no words",
    "long-strings": "long strings",
    "short-strings": "short strings",
    "tiny-values": "tiny values",
    "wide-object": "one wide object",
    "deep-nests": "deep nests",
}
# Peak RSS limits of the shapes at their largest size, as multiples of the
# compact body (at 10 MB the process's own 11 MB weigh in), and the largest
# exponent of time and instructions from the smallest size to the largest.
SHAPE_RSS_TARGETS = {"long-strings": 1.2, "tiny-values": 5.0}
EXPONENT_TARGET = 1.05
# A single run's peak RSS moves by some pages from run to run: only more
# than this share above the baseline's counts as above it.
RSS_TOLERANCE = 0.01


def shape_rows(out):
    """The shapes' groups as bench/run filed them, with their medians, peak
    RSS and instruction counts (None where not measured)."""
    path = out / "shapes.tsv"
    if not path.exists() or not path.read_text().strip():
        return []
    rss = rss_table(out / "rss.tsv")
    counts = {}
    counted = out / "instructions.tsv"
    if counted.exists():
        for line in counted.read_text().splitlines():
            group, label, count = line.split("\t")
            if count:
                counts[(group, label)] = int(count)
    rows = []
    for line in path.read_text().splitlines():
        group, shape, size, transfer, form, plain, gzipped = line.split("\t")
        times = medians(out / f"{group}.json")
        row = {
            "shape": shape,
            "size": int(size),
            "transfer": transfer,
            "form": form,
            "body": int(plain),
            "gzipped": int(gzipped),
        }
        for label in ("pardenvale", "baseline"):
            row[label] = {
                "time": times.get(label),
                "rss": rss.get((group, label)),
                "instructions": counts.get((group, label)),
            }
        rows.append(row)
    return rows


def ratio_cell(value, body, digits=2):
    return "" if value is None else f"{value / body:.{digits}f}"


def seconds(value):
    return "" if value is None else f"{value:.3f}"


def shape_table(rows):
    lines = [
        "| shape | MB | transfer | form | peak RSS / body before | after "
        "| instr/byte before | after | time before (s) | after (s) | time after / before |",
        "|---|---:|---|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for row in rows:
        new, old = row["pardenvale"], row["baseline"]
        time_ratio = (
            f"{new['time'] / old['time']:.2f}" if new["time"] and old["time"] else ""
        )
        lines.append(
            f"| {SHAPES[row['shape']]} | {row['body'] / 1e6:.1f} | {row['transfer']} "
            f"| {'--json' if row['form'] == 'json' else 'text'} "
            f"| {ratio_cell(old['rss'], row['body'])} | {ratio_cell(new['rss'], row['body'])} "
            f"| {ratio_cell(old['instructions'], row['body'], 1)} "
            f"| {ratio_cell(new['instructions'], row['body'], 1)} "
            f"| {seconds(old['time'])} | {seconds(new['time'])} | {time_ratio} |"
        )
    return lines


def exponent(small, large, small_body, large_body):
    """How the measure grows with the body: 1 is linear."""
    if not small or not large:
        return None
    return math.log(large / small) / math.log(large_body / small_body)


def exponent_rows(rows):
    """Per shape, transfer and form: the exponents of time and of instructions
    from the smallest size to the largest, for both builds."""
    found = []
    keys = sorted(
        {(r["shape"], r["transfer"], r["form"]) for r in rows},
        key=lambda k: (list(SHAPES).index(k[0]), k[1], k[2]),
    )
    for key in keys:
        sized = sorted((r for r in rows if (r["shape"], r["transfer"], r["form"]) == key),
                       key=lambda r: r["body"])
        if len(sized) < 2:
            continue
        small, large = sized[0], sized[-1]
        entry = {"key": key, "small": small, "large": large}
        for label in ("pardenvale", "baseline"):
            for measure in ("time", "instructions"):
                entry[(label, measure)] = exponent(
                    small[label][measure], large[label][measure], small["body"], large["body"]
                )
        found.append(entry)
    return found


def exponent_cell(value):
    return "" if value is None else f"{value:.2f}"


def exponent_table(found):
    lines = [
        "| shape | transfer | form | time before | after | instructions before | after |",
        "|---|---|---|---:|---:|---:|---:|",
    ]
    for entry in found:
        shape, transfer, form = entry["key"]
        cells = [
            exponent_cell(entry[(label, measure)])
            for measure in ("time", "instructions")
            for label in ("baseline", "pardenvale")
        ]
        lines.append(
            f"| {SHAPES[shape]} | {transfer} | {'--json' if form == 'json' else 'text'} "
            f"| {' | '.join(cells)} |"
        )
    return lines


def shape_target_lines(rows, found):
    lines = []
    largest = max(row["size"] for row in rows)
    for entry in found:
        shape, transfer, form = entry["key"]
        for measure in ("time", "instructions"):
            value = entry[("pardenvale", measure)]
            if value is None:
                continue
            lines.append(
                f"- {SHAPES[shape]}, {transfer}, {form}: {measure} grows with exponent "
                f"{value:.2f}, target {EXPONENT_TARGET}: {verdict(value <= EXPONENT_TARGET)}"
            )
    for row in rows:
        new, old = row["pardenvale"], row["baseline"]
        label = f"{SHAPES[row['shape']]} {row['body'] / 1e6:.0f} MB, {row['transfer']}, {row['form']}"
        if row["shape"] in SHAPE_RSS_TARGETS and new["rss"] and row["size"] == largest:
            limit = SHAPE_RSS_TARGETS[row["shape"]]
            value = new["rss"] / row["body"]
            lines.append(
                f"- {label}: peak RSS {value:.2f}x the body, target {limit:g}x: "
                f"{verdict(value <= limit)}"
            )
        if new["rss"] and old["rss"] and new["rss"] > old["rss"] * (1 + RSS_TOLERANCE):
            lines.append(
                f"- {label}: peak RSS {new['rss'] / 1e6:.1f} MB, above the baseline's "
                f"{old['rss'] / 1e6:.1f} MB"
            )
    return lines


def shape_lines(out):
    rows = shape_rows(out)
    if not rows:
        return []
    found = exponent_rows(rows)
    return [
        "### Shapes of record",
        "",
        "Each shape at each size, from a sandbox that sends it as it is (plain) and one "
        "that gzips it, in text and JSON; before is the baseline build, after this one, "
        "timed side by side. Peak RSS is one run under GNU time, divided by the compact "
        "body; instructions are a whole run under callgrind (every thread), counted on "
        "the plain transfer, per byte of compact body; times are medians.",
        "",
        *shape_table(rows),
        "",
        "How time and instructions per run grow with the body, from the smallest size "
        "to the largest (1.00 is linear):",
        "",
        *exponent_table(found),
        "",
        "Targets of the shapes:",
        "",
        *shape_target_lines(rows, found),
    ]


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
    shapes = shape_lines(out)
    if shapes:
        report += [""] + shapes
    print("\n".join(report))


if __name__ == "__main__":
    main()
