#!/usr/bin/env python3
"""Checks the Kiv date functions against Python's datetime over random dates.

Usage: kiv-date-sweep.py <kiv_eval_lines program>

For every function the script draws 10,000 random dates (a fixed seed, so that every run checks the
same dates; with LUMORA_TEST_SCALE, a share in (0, 1] that the sanitizer build sets, that share of
them), writes one Kiv expression per date, computes the expected result with the datetime module,
evaluates all expressions in one run of the program and compares line by line. Dates with a time of
day cover the whole calendar too: before 1899-12-30 a time of day still belongs to its own day.
Exits with 1 and prints the first mismatches of each function when any result differs.
"""

import calendar
import datetime as dt
import os
import random
import subprocess
import sys


def scaled(full, least):
    """full at the share LUMORA_TEST_SCALE asks for, never below least."""
    text = os.environ.get("LUMORA_TEST_SCALE", "")
    if not text:
        return full
    share = float(text)
    if not 0 < share <= 1:
        raise ValueError(f"LUMORA_TEST_SCALE is no share in (0, 1]: {text}")
    return max(least, round(full * share))


COUNT = scaled(10_000, 1_000)
SEED = 20190502
DAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
               "October", "November", "December"]
ORIGIN = dt.datetime(1899, 12, 30)
FIRST = dt.date(1, 1, 1).toordinal()
LAST = dt.date(9999, 12, 31).toordinal()
FROM_1900 = dt.date(1900, 1, 1).toordinal()


def random_date(rng, first=FIRST, last=LAST):
    return dt.date.fromordinal(rng.randint(first, last))


def random_moment(rng, first=FIRST, last=LAST):
    day = random_date(rng, first, last)
    return dt.datetime(day.year, day.month, day.day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def date_text(d):
    return f"date({d.year}, {d.month}, {d.day})"


def moment_text(m):
    return f"(date({m.year}, {m.month}, {m.day}) + time({m.hour}, {m.minute}, {m.second}))"


def integer(value):
    return f"integer 0 {value}"


def text(value):
    return f"text 0 {value}"


def boolean(value):
    return f"boolean 0 {'True' if value else 'False'}"


def stamp(m):
    return f"{m.year:04d}-{m.month:02d}-{m.day:02d} {m.hour:02d}:{m.minute:02d}:{m.second:02d}"


def formatted(expression):
    return f"formatdatetime({expression}, 'yyyy-mm-dd hh:nn:ss')"


def monday(d):
    return d - dt.timedelta(days=d.weekday())


def weekdays_after(lo, hi):
    """Monday-to-Friday days in (lo, hi]."""
    days = (hi - lo).days
    count = 5 * (days // 7)
    for k in range(days % 7):
        if (lo + dt.timedelta(days=days - k)).weekday() < 5:
            count += 1
    return count


def workday_difference(lo, hi):
    # A span that starts on a weekend and ends on a working day counts one working day less.
    count = weekdays_after(lo, hi)
    if lo.weekday() >= 5 and hi.weekday() < 5:
        count -= 1
    return count


def add_months(m, months):
    target = m.year * 12 + (m.month - 1) + months
    year, month = divmod(target, 12)
    month += 1
    return m.replace(year=year, month=month, day=min(m.day, calendar.monthrange(year, month)[1]))


def add_workdays(m, n):
    step = 1 if n >= 0 else -1
    if n == 0:
        while m.weekday() >= 5:
            m += dt.timedelta(days=1)
        return m
    for _ in range(abs(n)):
        m += dt.timedelta(days=step)
        while m.weekday() >= 5:
            m += dt.timedelta(days=step)
    return m


def seconds_since_origin(m):
    delta = m - ORIGIN
    return delta.days * 86400 + delta.seconds


def whole_years(lo, hi):
    return hi.year - lo.year - (1 if (hi.month, hi.day) < (lo.month, lo.day) else 0)


def ordered(a, b):
    return (a, b, 1) if a <= b else (b, a, -1)


def pair(rng, near):
    a = random_moment(rng, FIRST + 100, LAST - 100)
    if near:
        b = a + dt.timedelta(days=rng.randint(-60, 60), seconds=rng.randint(0, 86399))
    else:
        b = random_moment(rng, FIRST, LAST)
    return a, b


def wide_moment(rng):
    # A moment over the whole calendar, for the functions that read the value as a plain number.
    day = random_date(rng)
    return dt.datetime(day.year, day.month, day.day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def workday_window(rng):
    start = rng.randint(0, 12 * 60)
    end = rng.randint(start + 1, 24 * 60)
    return start, end


def working_time(f, t, start, end):
    """Working days between two moments, each Monday to Friday counting its window [start, end)."""
    total = 0.0
    day = f.date()
    while day <= t.date():
        if day.weekday() < 5:
            lo = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=start)
            hi = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=end)
            overlap = (min(hi, t) - max(lo, f)).total_seconds()
            if overlap > 0:
                total += overlap / ((end - start) * 60)
        day += dt.timedelta(days=1)
    return total


def cases():
    """(function, expression, expected output line or a checker) for every random date."""
    rng = random.Random(SEED)
    out = []

    def each(name, make):
        for _ in range(COUNT):
            expression, expected = make()
            out.append((name, expression, expected))

    def on_date(name, part, expected):
        def make():
            d = random_date(rng)
            return f"{part}({date_text(d)})", expected(d)
        each(name, make)

    on_date("weekof", "weekof", lambda d: integer(d.isocalendar()[1]))
    on_date("yearof", "yearof", lambda d: integer(d.year))
    each("yearof iso", lambda: (lambda d: (f"yearof({date_text(d)}, true)", integer(d.isocalendar()[0])))(
        random_date(rng)))
    on_date("dayoftheweek", "dayoftheweek", lambda d: integer(d.isoweekday()))
    on_date("dayofweek", "dayofweek", lambda d: integer(d.isoweekday() % 7 + 1))
    on_date("dayofyear", "dayofyear", lambda d: integer(d.timetuple().tm_yday))
    on_date("dayofmonth", "dayofmonth", lambda d: integer(d.day))
    on_date("monthof", "monthof", lambda d: integer(d.month))
    on_date("quarterof", "quarterof", lambda d: integer((d.month - 1) // 3 + 1))
    on_date("dayname", "dayname", lambda d: text(DAY_NAMES[d.weekday()]))
    on_date("monthname", "monthname", lambda d: text(MONTH_NAMES[d.month - 1]))

    def on_moment(name, part, expected):
        def make():
            m = random_moment(rng)
            return f"{part}({moment_text(m)})", expected(m)
        each(name, make)

    on_moment("weekof of a date-time", "weekof", lambda m: integer(m.isocalendar()[1]))
    on_moment("hourof", "hourof", lambda m: integer(m.hour))
    on_moment("minuteof", "minuteof", lambda m: integer(m.minute))
    on_moment("secondof", "secondof", lambda m: integer(m.second))
    # The date parts of a date-time are those of its own day, before 1899-12-30 too.
    on_moment("dayofmonth of a date-time", "dayofmonth", lambda m: integer(m.day))
    on_moment("monthof of a date-time", "monthof", lambda m: integer(m.month))
    on_moment("yearof of a date-time", "yearof", lambda m: integer(m.year))
    on_moment("dayofweek of a date-time", "dayofweek", lambda m: integer(m.isoweekday() % 7 + 1))
    each("date of a date-time", lambda: (lambda m: (f"text(date({moment_text(m)}))", text(stamp(m)[:10])))(
        random_moment(rng)))

    def unix():
        m = wide_moment(rng)
        seconds = int((m - dt.datetime(1970, 1, 1)).total_seconds())
        return formatted(f"datefromunixtimestamp({seconds})"), text(stamp(m))
    each("datefromunixtimestamp", unix)

    def diff(unit, expected):
        def make():
            a, b = pair(rng, rng.random() < 0.5)
            lo, hi, sign = ordered(a, b)
            return f"datediff('{unit}', {moment_text(a)}, {moment_text(b)})", integer(sign * expected(lo, hi))
        each(f"datediff {unit}", make)

    diff("year", lambda lo, hi: whole_years(lo, hi))
    diff("month", lambda lo, hi: (12 * hi.year + hi.month - (1 if hi.day < lo.day else 0)) - (12 * lo.year + lo.month))
    diff("day", lambda lo, hi: (hi.date() - lo.date()).days)
    diff("week", lambda lo, hi: (monday(hi.date()) - monday(lo.date())).days // 7)
    diff("hour", lambda lo, hi: seconds_since_origin(hi) // 3600 - seconds_since_origin(lo) // 3600)
    diff("minute", lambda lo, hi: seconds_since_origin(hi) // 60 - seconds_since_origin(lo) // 60)
    diff("second", lambda lo, hi: seconds_since_origin(hi) - seconds_since_origin(lo))
    diff("workday", lambda lo, hi: workday_difference(lo.date(), hi.date()))

    def add(unit, months_per_unit):
        def make():
            while True:
                m = random_moment(rng)
                n = rng.randint(-1200, 1200) // months_per_unit
                target = m.year * 12 + m.month - 1 + n * months_per_unit
                if 12 <= target < 9999 * 12 + 11:
                    break
            return formatted(f"dateadd('{unit}', {n}, {moment_text(m)})"), text(stamp(add_months(m, n * months_per_unit)))
        each(f"dateadd {unit}", make)

    add("month", 1)
    add("quarter", 3)
    add("year", 12)

    def add_span(unit, delta):
        def make():
            m = random_moment(rng, dt.date(2000, 1, 1).toordinal(), dt.date(9800, 1, 1).toordinal())
            n = rng.randint(-5000, 5000)
            return formatted(f"dateadd('{unit}', {n}, {moment_text(m)})"), text(stamp(m + n * delta))
        each(f"dateadd {unit}", make)

    add_span("day", dt.timedelta(days=1))
    add_span("week", dt.timedelta(days=7))
    add_span("hour", dt.timedelta(hours=1))
    add_span("minute", dt.timedelta(minutes=1))
    add_span("second", dt.timedelta(seconds=1))

    def add_workday():
        m = random_moment(rng, FIRST + 100, LAST - 100)
        n = rng.randint(-40, 40)
        return formatted(f"dateadd('workday', {n}, {moment_text(m)})"), text(stamp(add_workdays(m, n)))
    each("dateadd workday", add_workday)

    def age():
        a, b = random_date(rng), random_date(rng)
        lo, hi, sign = ordered(a, b)
        return f"age({date_text(a)}, {date_text(b)})", integer(sign * whole_years(lo, hi))
    each("age", age)

    def sameweek():
        a = random_date(rng, FIRST + 7, LAST - 7)
        b = a + dt.timedelta(days=rng.randint(-8, 8)) if rng.random() < 0.8 else random_date(rng)
        return f"sameweek({date_text(a)}, {date_text(b)})", boolean(monday(a) == monday(b))
    each("sameweek", sameweek)

    def sameweek_moments():
        a = random_moment(rng, FIRST + 7, LAST - 7)
        b = a + dt.timedelta(days=rng.randint(-8, 8), seconds=rng.randint(-86399, 86399))
        return f"sameweek({moment_text(a)}, {moment_text(b)})", boolean(monday(a.date()) == monday(b.date()))
    each("sameweek of date-times", sameweek_moments)

    def format_moment():
        m = wide_moment(rng)
        expected = f"{stamp(m)} {DAY_NAMES[m.weekday()]} {MONTH_NAMES[m.month - 1]} {m.day}/{m.month}"
        return f"formatdatetime(({date_text(m)} + time({m.hour}, {m.minute}, {m.second})), " \
               f"'yyyy-mm-dd hh:nn:ss dddd mmmm d/m')", text(expected)
    each("formatdatetime", format_moment)

    def parse_moment():
        m = random_moment(rng)
        source = f"{m.day:02d}.{m.month:02d}.{m.year:04d} {m.hour:02d}:{m.minute:02d}:{m.second:02d}"
        return formatted(f"parsedatetime('{source}', 'dd.mm.yyyy hh:nn:ss')"), text(stamp(m))
    each("parsedatetime", parse_moment)

    def parse_day():
        m = random_moment(rng)
        source = f"{m.year:04d}-{m.month:02d}-{m.day:02d} {m.hour:02d}:{m.minute:02d}"
        return f"parsedate('{source}', 'yyyy-mm-dd hh:nn') = {date_text(m)}", boolean(True)
    each("parsedate", parse_day)

    def workday_diff():
        f = random_moment(rng, FIRST, LAST - 100)
        t = f + dt.timedelta(days=rng.randint(0, 40), minutes=rng.randint(0, 1439))
        start, end = workday_window(rng)
        if rng.random() < 0.5:
            f, t = t, f
        lo, hi, sign = ordered(f, t)
        expected = sign * working_time(lo, hi, start, end)
        expression = (f"workdaydiff('workdaysdouble', time(0, {start}), time(0, {end}), {moment_text(f)}, "
                      f"{moment_text(t)})")
        return expression, ("double", expected)
    each("workdaydiff", workday_diff)
    return out


def matches(expected, actual):
    if isinstance(expected, tuple):
        parts = actual.split(" ", 2)
        if len(parts) != 3 or parts[0] != expected[0] or parts[1] != "0":
            return False
        return abs(float(parts[2]) - expected[1]) <= 1e-6
    return actual == expected


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    rows = cases()
    program_input = "".join(expression + "\n" for _, expression, _ in rows)
    run = subprocess.run([sys.argv[1]], input=program_input, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(f"the evaluator ended with {run.returncode}: {run.stderr[-2000:]}")
        return 1
    results = run.stdout.split("\n")
    failures = {}
    checked = {}
    for index, (name, expression, expected) in enumerate(rows):
        actual = results[index] if index < len(results) else "<no output>"
        checked[name] = checked.get(name, 0) + 1
        if not matches(expected, actual):
            failures.setdefault(name, []).append((expression, expected, actual))
    for name, found in failures.items():
        print(f"{name}: {len(found)} of {checked[name]} differ, for example:")
        for expression, expected, actual in found[:5]:
            print(f"  {expression}\n    expected {expected}\n    got      {actual}")
    print(f"{len(rows)} expressions over {len(checked)} functions, {sum(map(len, failures.values()))} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
