"""novr16-check run as its user runs it, on the simulated card, each report read by a
real consumer of its format: a JSON parser and the record's schema, an XML parser,
prove. The program comes from NOVR16_CHECK, the schema from NOVR16_CHECK_SCHEMA."""

import concurrent.futures
import copy
import json
import os
import pty
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

import jsonschema

PROGRAM = os.environ["NOVR16_CHECK"]
VERSION = os.environ["NOVR16_VERSION"]
SCHEMA = json.load(open(os.environ["NOVR16_CHECK_SCHEMA"], encoding="utf-8"))
PATIENCE = 120  # seconds a run may take under a sanitizer on a busy machine
NASTY_SERIAL = "SN \"7\" <&> 'x'\nline two"
# A relay past 80 % of the settle limit, with room on both sides: the check measures a
# change only to within the samples around it, and a busy machine spreads them apart.
NEAR_THE_LIMIT = ("--settle", "40", "--timeout", "100")
NEAR_THE_LIMIT_CARD = "sim:slow=11:38"


def Run(args, ports="sim", trace=None, **kwargs):
    env = dict(os.environ, QUELD32_PORTS=ports)
    env.pop("QUELD32_TRACE", None)
    if trace:
        env["QUELD32_TRACE"] = trace
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([PROGRAM, *args], env=env, timeout=PATIENCE, **kwargs)


def Writes(trace):
    """The writes of a trace file as (port, value) pairs, oldest first."""
    if not os.path.exists(trace):
        return []
    with open(trace, encoding="ascii") as f:
        lines = f.read().split("\n")[:-1]  # a line still being written is not one yet
    return [(int(f[2], 16), int(f[3], 16)) for f in (line.split() for line in lines) if f[1] == "W"]


def EndsWithRelaysOff(writes, base=0x300):
    return writes[-2:] == [(base, 0), (base + 4, 0)]


class Scratch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="novr16-check-e2e-")
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def Path(self, name):
        return os.path.join(self.dir, name)

    def Record(self, args, ports="sim", again=True, **kwargs):
        """Runs with a JSON report to a file; the exit status and the record, checked against the schema.
        A run that says it could not measure a channel (status 5) is made again, as it asks, unless again is
        false: the machine may be busy, and the check says so rather than guess."""
        out = self.Path("record.json")
        for _ in range(5):
            run = Run([*args, "--report", "json", "--output", out], ports, **kwargs)
            if run.returncode != 5 or not again:
                break
        with open(out, encoding="utf-8") as f:
            record = json.load(f)
        jsonschema.Draft202012Validator(SCHEMA).validate(record)
        return run, record


ALL = range(16)

# Each fault of the simulated card and the verdicts it must give; every channel not
# named is ok.
CARDS = [
    ("good", "sim", [], {}),
    ("stuck high", "sim:stuck=5:1", [], {5: "stuck-at-1"}),
    ("stuck low", "sim:stuck=12:0", [], {12: "no-response"}),
    ("open harness", "sim:wiring=open", [], {n: "no-response" for n in ALL}),
    ("crossed wires", "sim:swap=8:9", [], {8: "miswired", 9: "miswired"}),
    ("crossed wires, as mapped", "sim:swap=8:9", ["--map", "8:9,9:8," + ",".join(f"{n}:{n}" for n in ALL if n not in (8, 9))], {}),
    ("short", "sim:short=2:13", [], {2: "shorted", 13: "shorted"}),
    ("slow release", "sim:slow=6:3:80", [], {6: "no-release"}),
    ("bouncing input", "sim:bounce=4:3", [], {4: "bouncy"}),
    ("slow relay", "sim:slow=3:12", [], {3: "slow"}),
    ("relay past the timeout", "sim:slow=3:60", [], {3: "no-response"}),
    ("two faults", "sim:stuck=5:1,swap=8:9", [], {5: "stuck-at-1", 8: "miswired", 9: "miswired"}),
    ("no card at the base", "sim", ["--base", "310"], {n: "stuck-at-1" for n in ALL}),
    ("three cycles", "sim", ["--cycles", "3"], {}),
]


class Verdicts(Scratch):
    def test_each_fault_gives_exactly_its_verdicts(self):
        for name, ports, args, expected in CARDS:
            with self.subTest(name):
                run, record = self.Record(args, ports)
                verdicts = {c["channel"]: c["verdict"] for c in record["channels"]}
                self.assertEqual(verdicts, {n: expected.get(n, "ok") for n in ALL}, run.stderr)
                self.assertEqual(run.returncode, 1 if expected else 0, run.stderr)
                self.assertEqual(record["outcome"], "fail" if expected else "pass")
                self.assertIsNone(record["error"])
                for c in record["channels"]:
                    self.assertEqual(c["reason"] == "", c["verdict"] == "ok", c)

    def test_a_channel_near_the_settle_limit_passes_marked_marginal(self):
        run, record = self.Record(["--cycles", "2", *NEAR_THE_LIMIT], NEAR_THE_LIMIT_CARD)
        self.assertEqual(run.returncode, 0, run.stderr)
        marginal = [c["channel"] for c in record["channels"] if c["marginal"]]
        self.assertEqual(marginal, [11])
        times = record["channels"][11]["operate_us"]
        self.assertLessEqual(times["min"], times["median"])
        self.assertLessEqual(times["median"], times["max"])

    def test_the_record_holds_the_run(self):
        run, record = self.Record(["--serial", NASTY_SERIAL, "--cycles", "2", "--settle", "12", "--timeout", "40",
                                   "--bounce", "2", "--hold", "4", "--base", "0x300"], "sim:swap=8:9")
        self.assertEqual(record["serial"], NASTY_SERIAL)
        self.assertEqual(record["base"], "300")
        self.assertEqual(record["tool_version"], VERSION)
        self.assertEqual(record["settings"], {"cycles": 2, "settle_ms": 12, "timeout_ms": 40, "bounce_ms": 2,
                                              "hold_ms": 4, "map": list(ALL)})
        self.assertGreaterEqual(record["repeated_measurements"], 0)
        self.assertEqual(record["channels"][8]["reason"], "relay 8 raised input 9, not input 8 (in 2 of 2 cycles)")
        self.assertEqual(record["channels"][8]["inputs_seen"], [9])
        self.assertEqual(record["channels"][8]["operate_us"], {"min": None, "median": None, "max": None})
        self.assertTrue(2 * 16 * (3 + 4 + 3 + 4) / 1000 <= record["duration_s"] < PATIENCE)
        _, again = self.Record([], "sim")
        self.assertNotEqual(record["run_id"], again["run_id"])


# The faults a bench engineer met, and the ones the README shows: each card, its options,
# and the verdicts its physics gives (every channel not named is ok). A 6 ms chatter
# is within an 8 ms bounce limit, so that card passes.
REPEATABLE = [
    ("sim:bounce=4:12", [], {4: "bouncy"}),
    ("sim:bounce=4:6", ["--bounce", "8"], {}),
    ("sim:bounce=7:3", ["--hold", "0"], {7: "bouncy"}),
    ("sim:slow=6:3:60,bounce=6:2", [], {6: "no-release"}),
    ("sim:slow=3:12", [], {3: "slow"}),
    ("sim:swap=8:9", [], {8: "miswired", 9: "miswired"}),
    ("sim:swap=3:11", [], {3: "miswired", 11: "miswired"}),
    ("sim:stuck=3:1,swap=8:9", [], {3: "stuck-at-1", 8: "miswired", 9: "miswired"}),
]
RUNS = 50


def WithoutRealTime():
    """The command's prefix and the child's set-up that leave the check no real-time priority: the limit
    lowered to 0 and, for root, the right to ignore it given up."""
    prefix = ["setpriv", "--inh-caps=-sys_nice", "--bounding-set=-sys_nice"] if os.geteuid() == 0 else []

    def NoPriority():
        resource.setrlimit(resource.RLIMIT_RTPRIO, (0, resource.getrlimit(resource.RLIMIT_RTPRIO)[1]))

    return prefix, NoPriority


class Burners:
    """A busy process on every core, from start to end of a with-block."""

    def __enter__(self):
        self.burners = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 1)]
        return self

    def __exit__(self, *_):
        for burner in self.burners:
            burner.kill()
        for burner in self.burners:
            burner.wait()


class Repeatable(Scratch):
    """Every card of the table, RUNS runs in a row, the same verdicts each time."""

    def Runs(self, real_time=True, together=False):
        """For each card, a count of what its runs gave: (outcome, verdicts) -> runs. Together, the cards'
        runs go side by side, each card's still in a row: on a loaded machine, no more than more load."""
        prefix, preexec = ([], None) if real_time else WithoutRealTime()

        def Card(number, ports, args):
            out = self.Path(f"record-{number}.json")
            counts = {}
            for _ in range(RUNS):
                env = dict(os.environ, QUELD32_PORTS=ports)
                env.pop("QUELD32_TRACE", None)
                run = subprocess.run([*prefix, PROGRAM, *args, "--report", "json", "--output", out], env=env,
                                     capture_output=True, timeout=PATIENCE, preexec_fn=preexec)
                with open(out, encoding="utf-8") as f:
                    record = json.load(f)
                self.assertEqual(run.returncode, {"pass": 0, "fail": 1, "error": 5}[record["outcome"]], run.stderr)
                got = (record["outcome"], tuple(sorted((c["channel"], c["verdict"]) for c in record["channels"]
                                                       if c["verdict"] != "ok")))
                counts[got] = counts.get(got, 0) + 1
            return counts

        with concurrent.futures.ThreadPoolExecutor(max_workers=len(REPEATABLE) if together else 1) as pool:
            futures = [pool.submit(Card, number, ports, args) for number, (ports, args, _) in enumerate(REPEATABLE)]
            seen = {ports + " " + " ".join(args): future.result()
                    for (ports, args, _), future in zip(REPEATABLE, futures)}
        print("\n".join(f"{card}: {counts}" for card, counts in seen.items()), file=sys.stderr)
        return seen

    def AssertExact(self, seen):
        for (ports, args, expected), counts in zip(REPEATABLE, seen.values()):
            with self.subTest(ports):
                want = ("fail" if expected else "pass", tuple(sorted(expected.items())))
                self.assertEqual(counts, {want: RUNS})

    def test_idle_every_run_gives_the_same_verdicts(self):
        self.AssertExact(self.Runs())

    def test_loaded_every_run_gives_the_same_verdicts_at_real_time_priority(self):
        if os.geteuid() != 0 and resource.getrlimit(resource.RLIMIT_RTPRIO)[0] == 0:
            self.skipTest("no real-time priority for this user (see REAL-TIME PRIORITY in novr16-check(1))")
        with Burners():
            self.AssertExact(self.Runs())

    def test_loaded_without_real_time_a_run_is_right_or_says_it_could_not_measure(self):
        if os.geteuid() == 0 and subprocess.run(["setpriv", "--bounding-set=-sys_nice", "true"]).returncode != 0:
            self.skipTest("cannot give up the right to real-time priority here")
        with Burners():
            seen = self.Runs(real_time=False, together=True)
        for (ports, args, expected), counts in zip(REPEATABLE, seen.values()):
            with self.subTest(ports):
                for (outcome, verdicts), _ in counts.items():
                    if expected:
                        self.assertNotEqual(outcome, "pass", "a faulty card passed")
                    got = dict(verdicts)
                    for channel in ALL:
                        self.assertIn(got.get(channel, "ok"), (expected.get(channel, "ok"), "unmeasured"), (channel, counts))
                    self.assertEqual(outcome == "error", "unmeasured" in got.values())


class Unmeasured(Scratch):
    """A PC that keeps pausing the check: what it could not measure it says, in every format, and never passes."""

    def test_a_paused_check_says_what_it_could_not_measure(self):
        prefix, preexec = WithoutRealTime()
        out = self.Path("record.json")
        env = dict(os.environ, QUELD32_PORTS="sim:slow=3:12")
        env.pop("QUELD32_TRACE", None)
        for _ in range(5):
            child = subprocess.Popen([*prefix, PROGRAM, "--report", "json", "--output", out], env=env,
                                     stderr=subprocess.PIPE, preexec_fn=preexec)
            # Stopped for 12 ms in every 15, as a busy PC stops a process.
            while child.poll() is None:
                try:
                    child.send_signal(signal.SIGSTOP)
                    time.sleep(0.012)
                    child.send_signal(signal.SIGCONT)
                except ProcessLookupError:
                    break
                time.sleep(0.003)
            err = child.communicate(timeout=PATIENCE)[1].decode()
            self.assertIn(child.returncode, (1, 5), err)
            if child.returncode == 5:
                break
        self.assertEqual(child.returncode, 5, "every run was measured despite the pauses")
        with open(out, encoding="utf-8") as f:
            record = json.load(f)
        jsonschema.Draft202012Validator(SCHEMA).validate(record)
        self.assertEqual(record["outcome"], "error")
        self.assertGreater(record["repeated_measurements"], 0)
        unmeasured = [c for c in record["channels"] if c["verdict"] == "unmeasured"]
        self.assertTrue(unmeasured)
        for c in unmeasured:
            self.assertRegex(c["reason"], r"the PC paused for [\d.]+( to [\d.]+)? ms at (each|\d+) of 5 tries")
        self.assertIn(record["channels"][3]["verdict"], ("slow", "unmeasured"))
        self.assertTrue(record["error"].startswith("could not measure "), record["error"])
        self.assertIn("(the sampling had no real-time priority); test again", record["error"])
        self.assertIn("novr16-check: could not measure ", err)


class Schema(Scratch):
    """The schema refuses every record the tool never writes."""

    def Good(self, ports="sim:swap=8:9"):
        _, record = self.Record([], ports)
        return record

    def test_records_the_tool_never_writes_are_refused(self):
        failing, passing = self.Good(), self.Good("sim")

        def Change(record, change):
            bad = copy.deepcopy(record)
            change(bad)
            return bad

        def Unmeasured(r):
            r["outcome"], r["error"] = "fail", None
            r["channels"][3].update(verdict="unmeasured", reason="the PC paused")

        def Reordered(r):
            r["channels"][2], r["channels"][3] = r["channels"][3], r["channels"][2]

        def Twice(r):
            r["channels"][3] = copy.deepcopy(r["channels"][2])

        nulls = {"min": None, "median": None, "max": None}
        cases = [
            ("a pass with a failed channel", passing, lambda r: r["channels"][3].update(verdict="slow", reason="slow")),
            ("a fail with no failed channel", failing,
             lambda r: [c.update(verdict="ok", reason="") for c in r["channels"]]),
            ("a fail with an unmeasured channel", failing, Unmeasured),
            ("an error with verdicts but none unmeasured", failing, lambda r: r.update(outcome="error", error="x")),
            ("channels out of order", passing, Reordered),
            ("a channel twice", passing, Twice),
            ("15 channels", passing, lambda r: r["channels"].pop()),
            ("17 channels", passing, lambda r: r["channels"].append(copy.deepcopy(r["channels"][0]))),
            ("a base among the PC's own ports", passing, lambda r: r.update(base="ff")),
            ("a base past the last card", passing, lambda r: r.update(base="fffb")),
            ("a base with a leading zero", passing, lambda r: r.update(base="0300")),
            ("more cycles than the option takes", passing, lambda r: r["settings"].update(cycles=100001)),
            ("a timeout longer than the option takes", passing, lambda r: r["settings"].update(timeout_ms=60001)),
            ("inputs_seen holding the channel's own input", failing, lambda r: r["channels"][8]["inputs_seen"].append(8)),
            ("inputs_seen holding an input twice", failing, lambda r: r["channels"][8]["inputs_seen"].append(9)),
            ("a verdict the tool has not", passing, lambda r: r["channels"][0].update(verdict="flaky", reason="x")),
            ("a marginal failure", failing, lambda r: r["channels"][8].update(marginal=True)),
            ("a stuck input with times", failing,
             lambda r: r["channels"][8].update(verdict="stuck-at-1", operate_us={"min": 0, "median": 0, "max": 0})),
            ("no re-measurement count", passing, lambda r: r.pop("repeated_measurements")),
            ("a negative re-measurement count", passing, lambda r: r.update(repeated_measurements=-1)),
            ("an error without its reason", passing, lambda r: r.update(outcome="error", channels=[])),
        ]
        validator = jsonschema.Draft202012Validator(SCHEMA)
        for name, record, change in cases:
            with self.subTest(name):
                self.assertFalse(validator.is_valid(Change(record, change)), name)
        # What the tool does write stays valid: an unmeasured run keeps its verdicts.
        unmeasured = Change(failing, lambda r: r.update(outcome="error", error="could not measure channel 3"))
        unmeasured["channels"][3].update(verdict="unmeasured", reason="the PC paused", operate_us=nulls,
                                         release_us=nulls, bounce_us=nulls)
        for record in (failing, passing, unmeasured):
            validator.validate(record)


def Prove(path):
    """prove's verdict on a TAP file: its exit status and what it said."""
    run = subprocess.run(["prove", "-v", "-e", "cat", path], capture_output=True, text=True, timeout=PATIENCE)
    return run.returncode, run.stdout + run.stderr


class Reports(Scratch):
    def Report(self, form, ports="sim:swap=8:9", serial=NASTY_SERIAL, args=()):
        out = self.Path("report." + form)
        run = Run([*args, "--report", form, "--output", out, "--serial", serial], ports)
        with open(out, encoding="utf-8") as f:
            return run, f.read(), out

    def test_junit_parses_with_a_failure_per_failed_channel(self):
        run, text, _ = self.Report("junit")
        self.assertEqual(run.returncode, 1)
        suite = ElementTree.fromstring(text)
        self.assertEqual(suite.tag, "testsuite")
        self.assertEqual((suite.get("tests"), suite.get("failures"), suite.get("errors")), ("16", "2", "0"))
        properties = {p.get("name"): p.get("value") for p in suite.iter("property")}
        self.assertEqual(properties["serial"], NASTY_SERIAL)
        cases = suite.findall("testcase")
        self.assertEqual([c.get("name") for c in cases], [f"channel {n:02d}" for n in ALL])
        self.assertTrue(all(c.get("classname") for c in cases))
        self.assertTrue(all(float(c.get("time")) > 0 for c in cases))
        failures = {c.get("name"): c.find("failure") for c in cases if c.find("failure") is not None}
        self.assertEqual(sorted(failures), ["channel 08", "channel 09"])
        self.assertEqual(failures["channel 08"].get("message"), "relay 8 raised input 9, not input 8")
        self.assertEqual(failures["channel 08"].get("type"), "miswired")
        self.assertIn("operate not measured", failures["channel 08"].text)
        self.assertRegex(properties["repeated_measurements"], r"^\d+$")

    def test_junit_marks_a_marginal_pass_in_its_output(self):
        run, text, _ = self.Report("junit", NEAR_THE_LIMIT_CARD, args=NEAR_THE_LIMIT)
        self.assertEqual(run.returncode, 0)
        suite = ElementTree.fromstring(text)
        notes = {c.get("name"): c.findtext("system-out") for c in suite.iter("testcase") if c.find("system-out") is not None}
        self.assertEqual(list(notes), ["channel 11"])
        self.assertTrue(notes["channel 11"].startswith("marginal: past 80 % of the 40 ms settle limit; operate "))
        self.assertEqual(suite.get("failures"), "0")

    def test_tap_reads_in_prove_without_a_parse_error(self):
        for ports, status in (("sim", 0), ("sim:swap=8:9", 1)):
            with self.subTest(ports):
                run, text, path = self.Report("tap", ports)
                self.assertEqual(run.returncode, status)
                self.assertTrue(text.startswith("TAP version 13\n"))
                self.assertRegex(text, r"\n# repeated measurements: \d+\n")
                proved, said = Prove(path)
                self.assertNotIn("Parse errors", said)
                self.assertEqual(proved, status, said)
                if status:
                    self.assertIn("Failed 2/16 subtests", said)
                    self.assertIn('message: "relay 9 raised input 8, not input 9"', text)

    def test_text_has_the_header_a_line_per_channel_and_the_summary(self):
        run, text, _ = self.Report("text")
        lines = text.splitlines()
        self.assertIn('card "SN \\"7\\" <&> \'x\'\\nline two" at base 300', lines[0])
        self.assertTrue(lines[1].startswith("settings: 1 cycle, settle 10 ms, timeout 50 ms, bounce 1 ms, hold 5 ms"))
        rows = [line for line in lines if line[:7].strip().isdigit()]
        self.assertEqual(len(rows), 16)
        self.assertRegex(rows[0], r"^\s+00\s+00\s+ok\s+\d+\.\d\d\s+\d+\.\d\d\s+\d+\.\d\d$")
        self.assertRegex(rows[8], r"^\s+08\s+08\s+miswired\s+-\s+-\s+-\s+relay 8 raised input 9, not input 8$")
        self.assertEqual(lines[-1], "FAIL: 2 of 16 channels failed: 8, 9")
        self.assertRegex(text, r"\n\((no measurement|\d+ measurements?) made again")
        self.assertEqual(Run([]).stdout.decode().splitlines()[-1], "PASS")
        self.assertEqual(Run([*NEAR_THE_LIMIT], NEAR_THE_LIMIT_CARD).stdout.decode().splitlines()[-1],
                         "PASS, 1 of 16 marginal")

    def test_no_card_is_said_in_the_summary(self):
        run = Run(["--base", "310"])
        self.assertEqual(run.returncode, 1)
        self.assertTrue(run.stdout.decode().splitlines()[-1].startswith(
            "FAIL: no card answers at base 310 (every input reads 1); 16 of 16 channels failed: 0, 1, 2,"))


class NoPortAccess(Scratch):
    """Status 3 in every format, with the library's own reason where it gives one."""

    def test_every_report_says_why_and_holds_no_verdicts(self):
        for ports, reason in (("sim:absent", "reads 0xAA55 at the system port 0x61"),
                              ("simulated", 'cannot parse QUELD32_PORTS="simulated": unknown backend')):
            with self.subTest(ports):
                run, record = self.Record([], ports)
                self.assertEqual(run.returncode, 3, run.stderr)
                self.assertEqual((record["outcome"], record["channels"]), ("error", []))
                self.assertTrue(record["error"].startswith("no port access: "), record["error"])
                self.assertIn(reason, record["error"])
                self.assertIn(reason, run.stderr.decode())
                self.assertNotIn("QUELDNT.SYS", run.stderr.decode())

                tap = self.Path("error.tap")
                self.assertEqual(Run(["--report", "tap", "--output", tap], ports).returncode, 3)
                proved, said = Prove(tap)
                self.assertNotIn("Parse errors", said)
                self.assertNotEqual(proved, 0, said)

                junit = Run(["--report", "junit"], ports)
                error = ElementTree.fromstring(junit.stdout).find("testcase/error")
                self.assertIn(reason, error.get("message"))

                text = Run([], ports).stdout.decode().splitlines()[-1]
                self.assertTrue(text.startswith("ERROR: no port access: "), text)


    def test_the_reason_is_the_librarys_line_about_the_ports(self):
        _, record = self.Record([], "simulated", trace=self.Path("no/such/folder/trace"))
        self.assertNotIn("QUELD32_TRACE", record["error"])
        self.assertIn('cannot parse QUELD32_PORTS="simulated"', record["error"])


USAGE_ERRORS = [
    (["--cycles", "0"], "--cycles wants a whole number 1..100000"),
    (["--cycles=x"], "--cycles wants a whole number"),
    (["--settle", "-1"], "--settle wants a whole number 0..60000 (milliseconds)"),
    (["--timeout", "0"], "--timeout wants"),
    (["--bounce", "1.5"], "--bounce wants"),
    (["--hold"], "--hold wants a value"),
    (["--base", "10000"], "--base wants a hexadecimal port 100..FFFA"),
    (["--base", "fffb"], "--base wants"),
    (["--base", "-1"], "--base wants"),
    (["--base", "ff"], '--base wants a hexadecimal port 100..FFFA, not "ff"'),
    (["--base", "0x61"], "--base wants"),
    (["--settle", "60"], "--settle 60 is above --timeout 50"),
    (["--timeout", "5"], "--settle 10 is above --timeout 5"),
    (["--bounce", "51"], "--bounce 51 is above --timeout 50"),
    (["--timeout", "20", "--bounce", "30", "--settle", "5"], "--bounce 30 is above --timeout 20"),
    (["--map", "0:1,1:0"], "--map: relay 2 is missing: every relay 0..15 needs its input"),
    (["--map", "0:0,0:1"], "--map: line 1: relay 0 is given twice"),
    (["--map", "no-such-map-file"], '--map: cannot read "no-such-map-file": No such file or directory'),
    (["--report", "xml"], '--report is text, json, junit or tap, not "xml"'),
    (["--output", ""], "--output wants a file name"),
    (["--serial", "bad\x01serial"], "--serial wants UTF-8 text without control characters"),
    (["--serial", "bad\u0085serial"], "--serial wants UTF-8 text without control characters"),
    (["--serial", "bad\u009bserial"], "--serial wants UTF-8 text without control characters"),
    (["--\x1b[2J"], 'unknown option "--\\x1b[2J"'),
    (["--quiet=yes"], "--quiet takes no value"),
    (["--loud"], 'unknown option "--loud"'),
    (["-q"], 'unexpected argument "-q"'),
    (["report.txt"], 'unexpected argument "report.txt"'),
]


class Usage(Scratch):
    def test_usage_errors_say_one_line_and_touch_no_port(self):
        for args, message in USAGE_ERRORS:
            with self.subTest(args):
                trace = self.Path("trace")
                run = Run(args, trace=trace, cwd=self.dir)
                self.assertEqual(run.returncode, 2)
                lines = run.stderr.decode().splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith("novr16-check: " + message), lines[0])
                self.assertEqual(lines[1], "Try 'novr16-check --help' for more information.")
                self.assertEqual(run.stdout, b"")
                self.assertFalse(os.path.exists(trace), "a port was touched")

    def test_a_bad_map_file_is_named_with_the_line(self):
        path = self.Path("harness.map")
        with open(path, "w", encoding="ascii") as f:
            f.write("# bench 2\n0:0\n1:x\n")
        run = Run(["--map", path])
        self.assertEqual(run.returncode, 2)
        self.assertIn(f'--map: "{path}": line 3: "1:x" is not RELAY:INPUT with both 0..15', run.stderr.decode())

    def test_what_is_not_a_map_file_is_refused_before_any_port(self):
        folder, fifo, big = self.Path("maps"), self.Path("fifo"), self.Path("big.map")
        os.mkdir(folder)
        os.mkfifo(fifo)
        with open(big, "w", encoding="ascii") as f:
            f.write("# " + "x" * 70000 + "\n")
        for path, why in ((folder, "it is a folder, not a file"), ("/dev/zero", "it is not a regular file"),
                          (fifo, "it is not a regular file"), (big, "it is larger than 64 KiB")):
            with self.subTest(path):
                trace = self.Path("trace")
                run = Run(["--map", path], trace=trace)
                self.assertEqual(run.returncode, 2)
                self.assertIn(f'--map: cannot read "{path}": {why}', run.stderr.decode())
                self.assertFalse(os.path.exists(trace), "a port was touched")

    def test_every_line_end_ends_a_line_of_the_map(self):
        identity = [f"{n}:{n}" for n in ALL]
        for end in ("\n", "\r\n", "\r"):
            with self.subTest(repr(end)):
                # After a full map, a comment and a line more: the line is read, and refused.
                path = self.Path("harness.map")
                with open(path, "w", encoding="ascii", newline="") as f:
                    f.write(end.join(identity) + end + "# bench A" + end + "8:9 9:8" + end)
                run = Run(["--map", path])
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn("line 18: relay 8 is given twice", run.stderr.decode())
                with open(path, "w", encoding="ascii", newline="") as f:
                    f.write(f"# bench A{end}8:9 9:8{end}" + end.join(p for p in identity if p not in ("8:8", "9:9")) + end)
                run, record = self.Record(["--map", path], "sim:swap=8:9")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(record["settings"]["map"][8:10], [9, 8])

    def test_text_from_a_map_file_reaches_the_terminal_escaped(self):
        path = self.Path("harness.map")
        with open(path, "wb") as f:
            f.write(b"\x1b]0;owned\x07\x1b[2J:0\n")
        run = Run(["--map", path])
        self.assertEqual(run.returncode, 2)
        self.assertNotIn(b"\x1b", run.stderr)
        self.assertIn(b'"\\x1b]0;owned\\x07\\x1b[2J:0" is not RELAY:INPUT', run.stderr)

    def test_a_map_file_gives_the_wiring(self):
        path = self.Path("harness.map")
        with open(path, "w", encoding="ascii") as f:
            f.write("# bench 2: inputs 8 and 9 crossed\n8:9 9:8\n")
            f.write("".join(f"{n}:{n}  # straight\n" for n in ALL if n not in (8, 9)))
        run, record = self.Record(["--map", path], "sim:swap=8:9")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(record["settings"]["map"][8:10], [9, 8])

    def test_help_and_version_touch_no_port(self):
        trace = self.Path("trace")
        for args, first in ((["--help"], "Usage: novr16-check [OPTION]..."),
                            (["--version"], f"novr16-check {VERSION}\n")):
            with self.subTest(args):
                run = Run(args, trace=trace)
                self.assertEqual(run.returncode, 0)
                self.assertTrue(run.stdout.decode().startswith(first))
                self.assertFalse(os.path.exists(trace))


class Output(Scratch):
    def test_full_device_is_a_write_error_whatever_the_verdicts(self):
        trace = self.Path("trace")
        run = Run(["--output", "/dev/full"], trace=trace)
        self.assertEqual(run.returncode, 4)
        self.assertIn("novr16-check: cannot write the report to /dev/full: No space left on device", run.stderr.decode())
        self.assertTrue(EndsWithRelaysOff(Writes(trace)))

    def test_a_closed_pipe_is_a_write_error(self):
        reader, writer = os.pipe()
        os.close(reader)
        run = Run([], stdout=writer)
        os.close(writer)
        self.assertEqual(run.returncode, 4)
        self.assertIn("Broken pipe", run.stderr.decode())

    def test_a_new_file_gets_the_mode_a_new_file_would(self):
        path = self.Path("new.json")
        old = os.umask(0o027)
        try:
            self.assertEqual(Run(["--report", "json", "--output", path]).returncode, 0)
        finally:
            os.umask(old)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)
        self.assertEqual(os.listdir(self.dir), ["new.json"])

    def test_an_existing_file_is_replaced_whole_and_keeps_its_mode(self):
        path = self.Path("report.txt")
        with open(path, "w") as f:
            f.write("old report\n" * 10000)
        os.chmod(path, 0o604)
        self.assertEqual(Run(["--output", path]).returncode, 0)
        with open(path) as f:
            self.assertTrue(f.read().endswith("\nPASS\n"))
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o604)
        self.assertEqual(os.listdir(self.dir), ["report.txt"])

    def test_through_a_link_the_file_it_reaches_is_replaced(self):
        target, link = self.Path("target.txt"), self.Path("link.txt")
        with open(target, "w") as f:
            f.write("old\n")
        os.symlink("target.txt", link)
        self.assertEqual(Run(["--output", link]).returncode, 0)
        self.assertTrue(os.path.islink(link))
        with open(target) as f:
            self.assertTrue(f.read().endswith("PASS\n"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["link.txt", "target.txt"])

    def test_a_failed_write_leaves_the_old_report_and_no_temporary_file(self):
        path = self.Path("report.txt")
        with open(path, "w") as f:
            f.write("old\n")

        def SmallFiles():
            # Writes past 100 bytes fail with EFBIG instead of ending the program.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        run = Run(["--output", path], preexec_fn=SmallFiles)
        self.assertEqual(run.returncode, 4)
        self.assertIn("File too large", run.stderr.decode())
        with open(path) as f:
            self.assertEqual(f.read(), "old\n")
        self.assertEqual(os.listdir(self.dir), ["report.txt"])

    def test_paths_that_cannot_take_a_report_are_refused_before_any_port(self):
        plain = self.Path("plain")
        with open(plain, "w") as f:
            f.write("x")
        for path, reason in ((self.Path("no/such/folder/r.txt"), "No such file or directory"),
                             (self.dir, "Is a directory"), (plain + "/r.txt", "Not a directory")):
            with self.subTest(path):
                trace = self.Path("trace")
                started = time.monotonic()
                run = Run(["--cycles", "100", "--output", path], trace=trace)
                self.assertEqual(run.returncode, 4)
                self.assertEqual(run.stderr.decode(), f"novr16-check: cannot write the report to {path}: {reason}\n")
                self.assertFalse(os.path.exists(trace), "a port was touched")
                self.assertLess(time.monotonic() - started, 5, "refused at once, not after the run")
        self.assertEqual(sorted(os.listdir(self.dir)), ["plain"], "nothing left behind")

    def test_a_pipe_is_written_directly_and_not_replaced(self):
        fifo = self.Path("fifo")
        os.mkfifo(fifo)
        got = []

        def Read():
            with open(fifo, "rb") as f:
                got.append(f.read())

        reader = threading.Thread(target=Read)
        reader.start()
        run = Run(["--report", "json", "--output", fifo])
        reader.join(PATIENCE)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(json.loads(got[0])["outcome"], "pass")
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))


# Every signal that would end the process by default, with the status it ends with.
STOP_SIGNALS = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2,
                signal.SIGALRM, signal.SIGPIPE]


class Signals(Scratch):
    def test_a_signal_ends_the_run_with_every_relay_off_and_no_report(self):
        for sig in STOP_SIGNALS:
            with self.subTest(sig.name):
                trace, out = self.Path(f"trace-{sig.name}"), self.Path("report.json")
                env = dict(os.environ, QUELD32_PORTS="sim", QUELD32_TRACE=trace)
                child = subprocess.Popen([PROGRAM, "--cycles", "1000", "--report", "json", "--output", out], env=env,
                                         stderr=subprocess.PIPE)
                try:
                    deadline = time.monotonic() + PATIENCE
                    while not any(value for _, value in Writes(trace)) and time.monotonic() < deadline:
                        time.sleep(0.02)
                    self.assertTrue(any(value for _, value in Writes(trace)), "no relay was ever switched on")
                    child.send_signal(sig)
                    _, err = child.communicate(timeout=PATIENCE)
                finally:
                    child.kill()
                    child.wait()
                self.assertEqual(child.returncode, 128 + sig, err)
                self.assertIn(f"stopped by {sig.name}; every relay is off", err.decode())
                self.assertTrue(EndsWithRelaysOff(Writes(trace)), sig.name)
                self.assertEqual([f for f in os.listdir(self.dir) if not f.startswith("trace")], [])


class Progress(Scratch):
    def Stderr(self, args, terminal, ports="sim"):
        if not terminal:
            return Run(args, ports).stderr.decode()
        controller, terminal_side = pty.openpty()
        env = dict(os.environ, QUELD32_PORTS=ports)
        env.pop("QUELD32_TRACE", None)
        child = subprocess.run([PROGRAM, *args], env=env, stdout=subprocess.DEVNULL, stderr=terminal_side,
                               timeout=PATIENCE)
        os.close(terminal_side)
        said = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:
                break
            if not chunk:
                break
            said += chunk
        os.close(controller)
        self.assertEqual(child.returncode, 0)
        return said.decode()

    def test_progress_only_on_a_terminal_and_not_when_quiet(self):
        shown = self.Stderr(["--cycles", "2"], True)
        self.assertIn("cycle 1/2, channel 1/16", shown)
        self.assertIn("cycle 2/2, channel 16/16", shown)
        self.assertEqual(self.Stderr(["--quiet"], True), "")
        self.assertEqual(self.Stderr([], False), "")

    def test_with_a_report_file_the_terminal_still_reads_the_verdict(self):
        out = self.Path("report.json")
        shown = self.Stderr(["--report", "json", "--output", out, *NEAR_THE_LIMIT], True, NEAR_THE_LIMIT_CARD)
        self.assertTrue(shown.endswith("novr16-check: PASS, 1 of 16 marginal\r\n"), shown)
        self.assertEqual(self.Stderr(["--output", out, "--quiet"], True), "")
        self.assertEqual(self.Stderr(["--output", out], False), "")


if __name__ == "__main__":
    unittest.main()
