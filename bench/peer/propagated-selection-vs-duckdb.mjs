// The propagated selection of a dashboard item over a join: our item computed through its entry
// (build/bench/propagated_selection_peer: a control's selection changes, the item is asked for and its
// visible records counted and summed) beside DuckDB on one thread answering count(*) and sum(rid) over
// the same columns as integers (each event's activity value index and case record, each case's region
// value index: the program's formulas, which its join reproduces and checks), in the same run:
//   a: activities IN a list, item on events;    b: regions, item on events (an IN (SELECT ...) semi-join);
//   c: activities, item on cases (semi-join);   d: both lists, item on events;
//   e: the region list's gray values under the activity list, item on events (our gray-value item over
//      the item's propagated selection; DuckDB's SELECT DISTINCT region over the events' left join);
//   f: a month of a period filter on the events' date-time column ts (three years of minutes in an order
//      unrelated to the record order), item on events; DuckDB's ts >= first AND ts < next month's first;
//   g: an expression attribute filteredby(region list) on the events, initialized whole after each change of
//      the list; DuckDB materializes caserid IN (SELECT rid FROM cases WHERE region IN (...)) for every event
//      (CREATE TABLE AS SELECT), whose passing events are then counted and summed outside its timing.
// The program builds the join once before anything is timed, as an open application keeps it; each
// case over the join (b, c, d, e, g) is also run in its upper-case form (B, C, D, E, G), whose rounds
// build the join afresh inside the timer, as DuckDB's semi-join builds its hash table inside its own.
// Each round changes the selection to the other of two value sets; every count and sum of both sides
// is checked in every round against the program's bare loop over the same value indexes and record
// map, whose best time is the floor ("loop"; share = loop over our median). A round of ours and one of
// DuckDB's alternate; each side's best and median, and the median of the paired rounds' ratios (ours
// over DuckDB's) with their min and max; the target is at most 0.5 (for g at most 1.0).
// Every round of those cases computes: the program takes the outputs that earlier rounds stored in the
// data cache away before it and fails when it loaded one. "d-stored" is case d answered from the
// stored outputs instead (going back to an earlier selection; the program fails when a round computed
// its item): a row of its own, with no target.
// The script fails when a check fails or when a computed row's median is below the bare loop's.
//
//   node bench/peer/propagated-selection-vs-duckdb.mjs [--events 10000000] [--cases 1000000] [--runs 7]
//        [--kinds a,b,c,d,d-stored,e,f,g,B,C,D,E,G] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bestMedian, median, pairRounds, parseOptions, ratioRange, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  {
    events: '10000000',
    cases: '1000000',
    runs: '7',
    kinds: 'a,b,c,d,d-stored,e,f,g,B,C,D,E,G',
    program: path.join(here, '../../build/bench/propagated_selection_peer'),
  },
  'usage: propagated-selection-vs-duckdb.mjs [--events 10000000] [--cases 1000000] [--runs 7] ' +
    '[--kinds a,...,g,d-stored,B,C,D,E,G] ' +
    '[--program PATH]',
);
const targets = { g: 1.0 };
const defaultTarget = 0.5;

const ours = startPaired(options.program, ['--events', options.events, '--cases', options.cases,
  '--cases-run', options.kinds]);
const shape = await ours.json();

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
const key = `CASE WHEN r % 997 = 996 THEN NULL ELSE (r * 7919 + 17) % ${shape.keyRange} END`;
await connection.run(
  `CREATE TABLE events AS SELECT r::INTEGER AS rid, ((r + (r // 7) * 37) % 100)::INTEGER AS activity, ` +
  `(CASE WHEN k < ${shape.cases} THEN (((k - 3 + ${shape.cases}) % ${shape.cases}) * ${shape.inverse}) % ` +
  `${shape.cases} END)::INTEGER AS caserid, ` +
  `TIMESTAMP '2021-01-01' + to_minutes(((r * 48271 + 11) % ${3 * 365 * 1440})::BIGINT) AS ts ` +
  `FROM (SELECT r, ${key} AS k FROM range(${shape.events}) tbl(r))`);
await connection.run(
  `CREATE TABLE cases AS SELECT r::INTEGER AS rid, ((r + (r // 11) * 13) % 50)::INTEGER AS region ` +
  `FROM range(${shape.cases}) tbl(r)`);

const list = (values) => `(${values.join(', ')})`;
const regionCases = (regions) => `caserid IN (SELECT rid FROM cases WHERE region IN ${list(regions)})`;
const queries = {
  a: (c, s) => `SELECT count(*), sum(rid) FROM events WHERE activity IN ${list(c.activities[s])}`,
  b: (c, s) => `SELECT count(*), sum(rid) FROM events WHERE ${regionCases(c.regions[s])}`,
  c: (c, s) => `SELECT count(*), sum(rid) FROM cases WHERE rid IN ` +
    `(SELECT caserid FROM events WHERE activity IN ${list(c.activities[s])})`,
  d: (c, s) => `SELECT count(*), sum(rid) FROM events WHERE activity IN ${list(c.activities[s])} ` +
    `AND ${regionCases(c.regions[s])}`,
  f: (c, s) => {
    const [year, month] = c.months[s].split('-').map(Number);
    const next = month === 12 ? `${year + 1}-01` : `${year}-${String(month + 1).padStart(2, '0')}`;
    return `SELECT count(*), sum(rid) FROM events WHERE ts >= TIMESTAMP '${c.months[s]}-01' ` +
      `AND ts < TIMESTAMP '${next}-01'`;
  },
  g: (c, s) => `CREATE OR REPLACE TABLE passes AS SELECT rid, ${regionCases(c.regions[s])} AS passed FROM events`,
  e: (c, s) => `SELECT DISTINCT c.region FROM events e LEFT JOIN cases c ON e.caserid = c.rid ` +
    `WHERE e.activity IN ${list(c.activities[s])}`,
};
// DuckDB's answer against the program's: count and sum, or for e the set of regions (-2 the empty value).
const mismatch = (kind, c, s, rows) => {
  if (kind === 'e') {
    const found = rows.map(([region]) => (region === null ? -2 : Number(region))).sort((x, y) => x - y);
    return found.join(',') === c.values[s].join(',') ? null : `regions ${found.join(',')}`;
  }
  const [count, sum] = rows[0];
  return Number(count) === c.counts[s] && BigInt(sum ?? 0) === BigInt(c.sums[s]) ? null : `${count} records, sum ${sum}`;
};
// The materialized table's passing events, read after the timed statement.
const passing = 'SELECT count(*), sum(rid) FROM passes WHERE passed';
const titles = {
  a: '5 of 100 activities, item on events',
  b: '3 of 50 regions, item on events',
  c: '5 of 100 activities, item on cases',
  d: 'both lists, item on events',
  e: 'gray values of the region list under 5 of 100 activities, item on events',
  f: 'a month of a period filter on ts (March / April 2022), item on events',
  g: 'filteredby(region list) over every event, 3 of 50 regions, a whole initialization per round',
};

console.log(`${shape.events} events joined to ${shape.cases} cases (one event in eleven without its case), one ` +
  `thread; DuckDB ${version}; seconds of ${options.runs} rounds, ours and DuckDB's alternating; ratios are the ` +
  'medians of the paired rounds\' [min-max]; loop: the bare loop over the same value indexes and record map');
let failed = false;
for (const form of shape.kinds) {
  // An upper-case form asks the question of its lower-case case, the join built inside our timer.
  const kind = form[0].toLowerCase();
  const joinBuilt = form[0] !== kind;
  const stored = form.endsWith('-stored');
  const c = await ours.json();
  let peerRound = 0;
  const checkPeer = async (s) => {
    let rows = (await connection.runAndReadAll(queries[kind](c, s))).getRows();
    if (kind === 'g') rows = (await connection.runAndReadAll(passing)).getRows();
    const wrong = mismatch(kind, c, s, rows);
    if (wrong) {
      console.error(`${kind}: DuckDB ${wrong}; expected ${c.counts[s]}, ${c.sums[s]} ${c.values[s] ?? ''}`);
      failed = true;
    }
  };
  await checkPeer(0);
  await checkPeer(1);
  const paired = await pairRounds(Number(options.runs), () => ours.round(), async () => {
    const s = peerRound++ % 2;
    const start = process.hrtime.bigint();
    const result = await connection.runAndReadAll(queries[kind](c, s));
    const elapsed = seconds(start);
    const rows = kind === 'g' ? (await connection.runAndReadAll(passing)).getRows() : result.getRows();
    const wrong = mismatch(kind, c, s, rows);
    if (wrong) {
      console.error(`${kind}: DuckDB round ${wrong}; expected ${c.counts[s]}, ${c.sums[s]}`);
      failed = true;
    }
    return elapsed;
  });
  ours.next();
  const what = kind === 'e' ? 'regions' : 'records';
  const target = targets[kind] ?? defaultTarget;
  const title = joinBuilt ? `${titles[kind]}, the join built inside our timer`
    : stored ? `${titles[kind]}, stored output (each selection reached again, answered from the data cache)`
      : titles[kind];
  console.log(`${form}  ${title}: ${what} ${c.counts.join(' / ')}  checked: ` +
    `${kind === 'e' ? 'the value sets' : 'counts and sums'} of both selections`);
  // The targets are for the join kept, as an open application keeps it.
  console.log(`  ours    ${bestMedian(paired.ours)} s  ours/DuckDB ${ratioRange(paired.ratios)}` +
    (joinBuilt ? '' : stored ? ' (stored output, no target)' : ` (target ${target.toFixed(1)}x)`));
  console.log(`  DuckDB  ${bestMedian(paired.peer)} s`);
  console.log(`  loop    best ${c.loop.toFixed(4)}, median ${c.loopMedian.toFixed(4)} s  ` +
    `share ${(100 * c.loop / median(paired.ours)).toFixed(0)} % of ours`);
  // A computation faster than the plain loop over the same data answered from somewhere else.
  if (!stored && median(paired.ours) < c.loopMedian) {
    console.error(`${form}: ours (median ${median(paired.ours).toFixed(4)} s) is faster than its bare loop ` +
      `(median ${c.loopMedian.toFixed(4)} s): the rounds did not compute what they time`);
    failed = true;
  }
}
await ours.end();
connection.closeSync();
instance.closeSync();
if (failed) process.exit(1);
