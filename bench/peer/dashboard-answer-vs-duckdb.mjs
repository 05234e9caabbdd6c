// A dashboard's answer after a filter change: our eight view items (build/bench/dashboard_answer_peer:
// a combo box on region or a date picker on month set through the viewer's entry, each item's
// propagated selection asked for, its level tree built over the records it lets through and sized)
// beside DuckDB on one thread running one query per item with the same predicate, grouping and
// aggregate over the same data, loaded into its own table before anything is timed. Every group of
// every DuckDB answer is checked against the program's, which checks its own against a bare loop.
// A date picker always selects a date (until one is chosen its default, the first month), so every
// predicate names a month. Cases: combo: the combo box set to one region (each round the other of two),
// the date picker at its default; date: the combo box on
// one region, the date picker set to one month (each round the other of two); range: a second dashboard
// of the same items, a list box on three regions and a range selector on month set to twelve months
// (each round the other of two spans), so that each control lets more than a quarter of the records
// through and the path that reads the whole column is timed. A round of ours and one
// of DuckDB's (all eight queries) alternate; per case it prints the medians of the rounds: per item
// ours and DuckDB's, the control chain (filter value to every item's visible records), the whole answer,
// the program's bare loop over the same columns (plain arrays per item), and the ratios (whole answer
// over the sum of DuckDB's queries, target at most 1.0; chain over the answer, target at most 0.1).
// Every round of those cases computes: the program takes the outputs that earlier rounds stored in the
// data cache away before it and fails when it loaded one. combo-stored is the combo case answered from
// the stored outputs instead (going back to an earlier region; the program fails when a round computed
// an item's selection): a row of its own, with no targets.
// The script fails when a check fails or when a computed case's whole answer (median) is below the
// bare loop's median.
//
//   node bench/peer/dashboard-answer-vs-duckdb.mjs [--records 10000000] [--runs 5] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  { records: '10000000', runs: '5', program: path.join(here, '../../build/bench/dashboard_answer_peer') },
  'usage: dashboard-answer-vs-duckdb.mjs [--records 10000000] [--runs 5] [--program PATH]',
);
const answerTarget = 1.0;
const chainTarget = 0.1;

const ours = startPaired(options.program, ['--records', options.records]);
const shape = await ours.json();
const first = await ours.json();

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
await connection.run('SET threads=1');
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
const mixed = (k) => `(((r * ${shape.multipliers[k]}) % 4294967296) >> 12)`;
await connection.run(
  `CREATE TABLE sales AS SELECT (${mixed(0)} % 10)::INTEGER AS region, (${mixed(1)} % 1000)::INTEGER AS product, ` +
  `(${mixed(2)} % 100000)::INTEGER AS customer, ` +
  `(DATE '2023-01-01' + to_months((${mixed(3)} % 36)::INTEGER))::DATE AS month, ` +
  `((${mixed(4)} % 40000) / 4.0)::DOUBLE AS amount, (${mixed(5)} % 50 + 1)::INTEGER AS quantity ` +
  `FROM range(${shape.records}) tbl(r)`);

// The month code of a date: months since January 2023.
const monthDate = (m) => `DATE '${2023 + Math.floor(m / 12)}-${String((m % 12) + 1).padStart(2, '0')}-01'`;
const monthCode = (value) => {
  const d = new Date(Number(value.days) * 86400000);
  return (d.getUTCFullYear() - 2023) * 12 + d.getUTCMonth();
};
// Per item: the grouping columns (outer first), the aggregate; as the program's items.
const items = [
  [['product'], 'count(*)'],
  [['month'], 'sum(amount)'],
  [['region'], 'avg(amount)'],
  [['customer'], 'sum(quantity)'],
  [['month', 'region'], 'count(*)'],
  [['product', 'month'], 'sum(amount)'],
  [['product'], 'avg(quantity)'],
  [['customer'], 'count(*)'],
];
const averages = items.map(([, aggregate]) => aggregate.startsWith('avg'));
const query = (i, where) => {
  const [keys, aggregate] = items[i];
  return `SELECT ${keys.join(', ')}, ${aggregate} FROM sales${where} GROUP BY ${keys.join(', ')}`;
};
// The regions listed (none: all) and the months from first to last.
const predicate = (regions, [first, last]) => {
  const parts = [];
  if (regions.length === 1) parts.push(`region = ${regions[0]}`);
  if (regions.length > 1) parts.push(`region IN (${regions.join(', ')})`);
  if (first === last) parts.push(`month = ${monthDate(first)}`);
  else parts.push(`month BETWEEN ${monthDate(first)} AND ${monthDate(last)}`);
  return ` WHERE ${parts.join(' AND ')}`;
};
// Every group of DuckDB's rows against the program's [[codes..., size], ...]; the first fault or null.
const mismatch = (i, rows, expected) => {
  const keys = items[i][0];
  const want = new Map(expected.map((g) => [g.slice(0, -1).join(','), g[g.length - 1]]));
  if (rows.length !== want.size) return `${rows.length} groups, expected ${want.size}`;
  for (const row of rows) {
    const codes = keys.map((k, j) => (k === 'month' ? monthCode(row[j]) : Number(row[j])));
    const key = codes.join(',');
    const value = Number(row[keys.length]);
    if (!want.has(key)) return `group ${key} is not expected`;
    const w = want.get(key);
    const same = averages[i] ? Math.abs(value - w) <= 1e-9 * Math.abs(w) : value === w;
    if (!same) return `group ${key} = ${value}, expected ${w}`;
  }
  return null;
};

let failed = false;
// DuckDB's eight queries for a filter state, each timed and checked; answers their seconds.
const peerAnswer = async (where, expected, label) => {
  const times = [];
  for (let i = 0; i < items.length; ++i) {
    const start = process.hrtime.bigint();
    const rows = (await connection.runAndReadAll(query(i, where))).getRows();
    times.push(seconds(start));
    const wrong = mismatch(i, rows, expected[i]);
    if (wrong) {
      console.error(`${label}, item ${i + 1} (${shape.items[i]}): DuckDB ${wrong}`);
      failed = true;
    }
  }
  return times;
};

const ms = (s) => (s * 1000).toFixed(1).padStart(9);
console.log(`${shape.records} records (region 10, product 1,000, customer 100,000, month 36 values), a combo box ` +
  `on region and a date picker on month (or a list box and a range selector), eight view items; DuckDB ${version} with SET threads=1, one query ` +
  `per item; every group of both sides checked; medians of ${options.runs} rounds, ours and DuckDB's alternating`);
const firstPeer = await peerAnswer(predicate([], [first.month, first.month]), first.groups[0], 'first answer');
console.log('first answer (combo box at <All>, date picker at its default, the first month), ms:');
console.log(`  ours: total ${ms(first.first[0])}, chain ${ms(first.first[1])}; per item ` +
  first.first.slice(2).map((s) => ms(s).trim()).join(' / '));
console.log(`  DuckDB: sum ${ms(firstPeer.reduce((a, b) => a + b, 0))}; per item ` +
  firstPeer.map((s) => ms(s).trim()).join(' / '));

const titles = {
  combo: 'combo box set to one region (date picker at its default)',
  'combo-stored': 'combo box set to one region, stored output (each region reached again, answered from the ' +
    'data cache)',
  date: 'date picker set to one month (combo box on one region)',
  range: 'range selector set to 12 of the 36 months (list box on 3 of the 10 regions)',
};
for (let k = 0; k < Object.keys(titles).length; ++k) {
  const c = await ours.json();
  const title = titles[c.kind];
  const stored = c.kind.endsWith('-stored');
  const where = (s) => predicate(c.states[s].regions, c.states[s].months);
  for (let s = 0; s < 2; ++s) await peerAnswer(where(s), c.groups[s], `${c.kind} state ${s}`);
  const oursRounds = [];
  const peerRounds = [];
  for (let round = 0; round < Number(options.runs); ++round) {
    oursRounds.push((await ours.roundLine()).split(' ').map(Number));
    peerRounds.push(await peerAnswer(where(round % 2), c.groups[round % 2], `${c.kind} round ${round}`));
  }
  ours.next();
  const column = (rows, j) => median(rows.map((r) => r[j]));
  const total = column(oursRounds, 0);
  const chain = column(oursRounds, 1);
  const peerSum = median(peerRounds.map((r) => r.reduce((a, b) => a + b, 0)));
  const answerRatios = oursRounds.map((r, k) => r[0] / peerRounds[k].reduce((a, b) => a + b, 0));
  const chainRatios = oursRounds.map((r) => r[1] / r[0]);
  // Min and median of the paired rounds, as the other peer scripts give them.
  const minMedian = (r, digits) => `${Math.min(...r).toFixed(digits)} / ${median(r).toFixed(digits)}`;
  console.log(`${c.kind}: ${title}, ms (medians)`);
  console.log(`  ${'item'.padEnd(38)} ${'ours'.padStart(9)} ${'DuckDB'.padStart(9)}`);
  for (let i = 0; i < items.length; ++i)
    console.log(`  ${`${i + 1} ${shape.items[i]}`.padEnd(38)} ${ms(column(oursRounds, i + 2))} ` +
      `${ms(column(peerRounds, i))}`);
  console.log(`  ${'control chain'.padEnd(38)} ${ms(chain)}`);
  console.log(`  ${'whole answer / DuckDB sum'.padEnd(38)} ${ms(total)} ${ms(peerSum)}`);
  console.log(`  ${'bare loop over the same columns'.padEnd(38)} ${ms(c.loopMedian)}  (best ${ms(c.loop).trim()})`);
  console.log(`  ratios of the paired rounds, min / median: answer/DuckDB ${minMedian(answerRatios, 2)} ` +
    (stored ? '(stored output, no target)' : `(target ${answerTarget.toFixed(1)}x)`) +
    `, chain/answer ${minMedian(chainRatios, 3)}` + (stored ? '' : ` (target ${chainTarget.toFixed(1)})`));
  // A computation faster than the plain loop over the same data answered from somewhere else.
  if (!stored && total < c.loopMedian) {
    console.error(`${c.kind}: our whole answer (median ${ms(total).trim()} ms) is faster than the bare loop ` +
      `(median ${ms(c.loopMedian).trim()} ms): the rounds did not compute what they time`);
    failed = true;
  }
}
await ours.end();
connection.closeSync();
instance.closeSync();
if (failed) process.exit(1);
