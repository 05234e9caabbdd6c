// An event table joined to a case table on a text key, inner and left outer: our join table computed by
// the join calculation (build/bench/join_peer, a whole initialization per round, SQLite's join of the same
// rows beside it in that program) and DuckDB's hash join on one thread over the same rows, in the same run.
// The rows are the program's formulas of the row number r ("C" and the key with leading zeros to width):
// case r has key (r * caseStep + 3) % cases; event r has no key when r % 997 = 996, else key
// (r * 7919 + 17) % keyRange. DuckDB's timed round is CREATE TABLE AS SELECT of the joined row ids, as
// ours makes the record maps of both sides; every result is checked: the number of joined rows and the
// sum of (event + 1) * (case + 2) (case -1 without one) must equal the program's, which checks its own
// and SQLite's against a plain loop. A round of ours and a round of DuckDB's alternate; each side's best
// and median, and the ratio: the median of the paired rounds' ratios (ours over DuckDB's) with their min
// and max; the target is at most 1.0. Beside it, ours with the rebuild of the key attributes'
// dictionaries added, which DuckDB's hash join does inside its timer.
//
//   node bench/peer/join-vs-duckdb.mjs [--events 10000000] [--cases 1000000] [--runs 5] [--sqlite-runs 1]
//        [--program PATH]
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
    runs: '5',
    'sqlite-runs': '1',
    program: path.join(here, '../../build/bench/join_peer'),
  },
  'usage: join-vs-duckdb.mjs [--events 10000000] [--cases 1000000] [--runs 5] [--sqlite-runs 1] [--program PATH]',
);
const target = 1.0;

const ours = startPaired(
  options.program,
  ['--events', options.events, '--cases', options.cases, '--sqlite-rounds', options['sqlite-runs']],
);
const row = await ours.json();

const key = (expression) => `'C' || lpad((${expression})::VARCHAR, ${row.width}, '0')`;
const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
await connection.run(
  `CREATE TABLE events AS SELECT r AS rid, CASE WHEN r % 997 = 996 THEN NULL ` +
  `ELSE ${key(`(r * 7919 + 17) % ${row.keyRange}`)} END AS k FROM range(${row.events}) tbl(r)`);
await connection.run(
  `CREATE TABLE cases AS SELECT r AS rid, ${key(`(r * ${row.caseStep} + 3) % ${row.cases}`)} AS k ` +
  `FROM range(${row.cases}) tbl(r)`);

console.log(`events ${row.events} joined to cases ${row.cases} on a text key, one thread; DuckDB ${version}; ` +
  `seconds of ${options.runs} rounds, ours and DuckDB's alternating (SQLite ${options['sqlite-runs']}, in our ` +
  `program); ratios are the medians of the paired rounds' [min-max]; "+ dictionaries" adds the rebuild of the ` +
  "key attributes' dictionaries that each of our rounds makes before its timer (DuckDB hashes the raw texts " +
  'inside its own)');
let failed = false;
for (let k = 0; k < row.kinds; ++k) {
  const kind = await ours.json();
  const query = `CREATE OR REPLACE TABLE res AS SELECT e.rid AS l, c.rid AS r FROM events e ` +
    `${kind.kind === 'left' ? 'LEFT JOIN' : 'JOIN'} cases c ON e.k = c.k`;
  await connection.run(query);
  const dictionaries = [];
  const paired = await pairRounds(Number(options.runs), async () => {
    const [seconds, dictionary] = (await ours.roundLine()).split(' ').map(Number);
    dictionaries.push(dictionary);
    return seconds;
  }, async () => {
    const start = process.hrtime.bigint();
    await connection.run(query);
    return seconds(start);
  });
  ours.next();
  const withDictionaries = paired.ours.map((t, i) => t + dictionaries[i]);
  const [count, sum] = (await connection.runAndReadAll(
    'SELECT count(*), sum((l + 1)::HUGEINT * (coalesce(r, -1) + 2))::VARCHAR FROM res')).getRows()[0];
  if (Number(count) !== kind.records || BigInt(sum) !== BigInt(kind.sum)) {
    console.error(`${kind.kind}: DuckDB ${count} rows, sum ${sum}; ours ${kind.records}, ${kind.sum}`);
    failed = true;
    continue;
  }
  const sqlite = kind.sqlite.length ? `  SQLite median ${median(kind.sqlite).toFixed(4)} s` : '';
  console.log(`${kind.kind.padEnd(5)}  rows ${kind.records}  checked: rows and sum ${kind.sum}${sqlite}`);
  console.log(`  ours                 ${bestMedian(paired.ours)} s  ours/DuckDB ${ratioRange(paired.ratios)} ` +
    `(target ${target.toFixed(1)}x)`);
  console.log(`  ours + dictionaries  ${bestMedian(withDictionaries)} s  ours/DuckDB ` +
    `${ratioRange(withDictionaries.map((t, i) => t / paired.peer[i]))}`);
  console.log(`  DuckDB               ${bestMedian(paired.peer)} s`);
}
await ours.end();
connection.closeSync();
instance.closeSync();
if (failed) process.exit(1);
