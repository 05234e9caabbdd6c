// Pages of 100 values of the values store sorted by descending frequency ("lazystore" "AttrUVList", sort
// "-frequency", build/bench/attr_values_store_peer) over an attribute of 1 million unique values of a
// 10-million-record table, beside DuckDB answering
//   SELECT value, frequency FROM pairs ORDER BY frequency DESC LIMIT 100 OFFSET n
// on one thread over the same value and frequency pairs (made beforehand from the program's formulas of
// the record number r: k = (r * m) % records, value = k * k * unique // (records * records)), in the
// same run. A round of ours changes the attribute first and times the first page after the change,
// then the pages at the five offsets; a round of DuckDB's times its five page queries. Every page is
// checked: its frequencies equal DuckDB's position by position (equal frequencies keep no particular
// order, so values are not compared by position), and each of our values has our frequency in DuckDB's
// pairs. Printed: the first page after a change (target at most 100 ms), and per offset both sides'
// best and median and the median of the paired rounds' ratios (ours over DuckDB's) with their min and
// max (target at most 1.0).
//
//   node bench/peer/attr-values-vs-duckdb.mjs [--records 10000000] [--unique 1000000]
//        [--offsets 0,1000,100000,500000,999900] [--runs 5] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bestMedian, median, parseOptions, ratioRange, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  {
    records: '10000000',
    unique: '1000000',
    offsets: '0,1000,100000,500000,999900',
    runs: '5',
    program: path.join(here, '../../build/bench/attr_values_store_peer'),
  },
  'usage: attr-values-vs-duckdb.mjs [--records 10000000] [--unique 1000000] [--offsets a,b,...] [--runs 5] ' +
    '[--program PATH]',
);
const firstTarget = 0.1;
const pageTarget = 1.0;

const ours = startPaired(options.program,
  ['--records', options.records, '--unique', options.unique, '--offsets', options.offsets]);
const row = await ours.json();

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
await connection.run(
  `CREATE TABLE pairs AS SELECT v AS value, count(*)::BIGINT AS frequency FROM (SELECT ` +
  `((k::HUGEINT * k * ${row.unique}) // (${row.records}::HUGEINT * ${row.records}))::BIGINT AS v FROM ` +
  `(SELECT (r * ${row.multiplier}) % ${row.records} AS k FROM range(${row.records}) t(r))) GROUP BY v`);
const pageQuery = (offset) =>
  `SELECT value, frequency FROM pairs ORDER BY frequency DESC LIMIT 100 OFFSET ${offset}`;

let failed = false;
const fail = (message) => {
  console.error(message);
  failed = true;
};
const total = Number((await connection.runAndReadAll('SELECT count(*) FROM pairs')).getRows()[0][0]);
if (total !== row.total) fail(`DuckDB has ${total} values, ours ${row.total}`);

// One page of DuckDB's beside ours: the frequencies position by position, and our values' frequencies.
const checkPage = async (offset, page, peerRows) => {
  const peerFrequencies = peerRows.map((r) => Number(r[1]));
  if (JSON.stringify(peerFrequencies) !== JSON.stringify(page.frequencies)) {
    fail(`offset ${offset}: DuckDB's frequencies ${peerFrequencies.slice(0, 5)}..., ours ${page.frequencies.slice(0, 5)}...`);
    return;
  }
  if (page.values.length === 0) return;
  const known = new Map((await connection.runAndReadAll(
    `SELECT value, frequency FROM pairs WHERE value IN (${page.values.join(',')})`)).getRows()
    .map((r) => [Number(r[0]), Number(r[1])]));
  page.values.forEach((value, i) => {
    if (known.get(value) !== page.frequencies[i]) fail(`offset ${offset}: value ${value} has another frequency`);
  });
};

const offsets = row.offsets;
for (let i = 0; i < offsets.length; ++i) {
  await checkPage(offsets[i], row.pages[i], (await connection.runAndReadAll(pageQuery(offsets[i]))).getRows());
}

const first = [];
const oursPages = offsets.map(() => []);
const peerPages = offsets.map(() => []);
for (let round = 0; round < Number(options.runs); ++round) {
  const figures = (await ours.roundLine()).split(' ').map(Number);
  first.push(figures[0]);
  offsets.forEach((_, i) => oursPages[i].push(figures[i + 1]));
  for (let i = 0; i < offsets.length; ++i) {
    const start = process.hrtime.bigint();
    const reader = await connection.runAndReadAll(pageQuery(offsets[i]));
    peerPages[i].push(seconds(start));
    const rows = reader.getRows();
    if (JSON.stringify(rows.map((r) => Number(r[1]))) !== JSON.stringify(row.pages[i].frequencies))
      fail(`round ${round}, offset ${offsets[i]}: DuckDB answered other frequencies`);
  }
}
await ours.end();
connection.closeSync();
instance.closeSync();

console.log(`values store pages of 100 by descending frequency, one thread; DuckDB ${version} ORDER BY frequency ` +
  `DESC LIMIT 100 OFFSET n; ${options.runs} rounds, ours and DuckDB's alternating; records ${row.records}, ` +
  `values ${row.total}`);
console.log(`first page after a change: ours ${bestMedian(first, 1000, 2)} ms (target at most ` +
  `${(firstTarget * 1000).toFixed(0)} ms)`);
offsets.forEach((offset, i) => {
  const ratios = oursPages[i].map((t, k) => t / peerPages[i][k]);
  console.log(`offset ${String(offset).padStart(7)}: ours ${bestMedian(oursPages[i], 1000, 3)} ms  DuckDB ` +
    `${bestMedian(peerPages[i], 1000, 3)} ms  ours/DuckDB ${ratioRange(ratios, 4)} (target ${pageTarget.toFixed(1)}x)`);
});
console.log('checked: every page\'s frequencies against DuckDB\'s, each value\'s frequency in DuckDB\'s pairs, ' +
  'the total, and in the program every page against a plain count of the records');
if (median(first) > firstTarget) console.log('the first page missed its target');
if (failed) process.exit(1);
