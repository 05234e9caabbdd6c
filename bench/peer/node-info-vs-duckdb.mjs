// Pages of 50 rows of 5 columns of the node-information records table sorted by an attribute
// ("lazystore" "nodeinfo", sort "+attr_...", build/bench/node_info_peer) over a 10-million-record table,
// beside DuckDB answering
//   SELECT rownum, a0, a1, a2, a3, a4 FROM t ORDER BY a0, rownum LIMIT 50 OFFSET k
// on one thread over the same records (made beforehand from the program's formulas of the record
// number r: a_i = ((r * m_i) % records) % unique_i), in the same run. A round of ours changes the
// sorted attribute first and times the first page after the change, its record order computed inside
// the timer, then the pages at the offsets, which reuse nothing but the attribute; a round of
// DuckDB's times its queries at the same offsets on the table it already holds. Every page's rows are
// compared by record number with DuckDB's (ties of a0 broken by the record number on both sides).
// Printed: our first page beside DuckDB's first query (offset 0), then per offset both sides' best and
// median and the median of the paired rounds' ratios (ours over DuckDB's) with their min and max
// (target at most 1.0), and the share of our page spent measuring the five column widths.
//
//   node bench/peer/node-info-vs-duckdb.mjs [--records 10000000]
//        [--offsets 0,1000,100000,5000000,9999950] [--runs 5] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bestMedian, median, parseOptions, ratioRange, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  {
    records: '10000000',
    offsets: '0,1000,100000,5000000,9999950',
    runs: '5',
    program: path.join(here, '../../build/bench/node_info_peer'),
  },
  'usage: node-info-vs-duckdb.mjs [--records 10000000] [--offsets a,b,...] [--runs 5] [--program PATH]',
);
const target = 1.0;

const ours = startPaired(options.program, ['--records', options.records, '--offsets', options.offsets]);
const row = await ours.json();

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
const columns = row.uniques.map((unique, i) =>
  `((r * ${row.multipliers[i]}) % ${row.records}) % ${Math.min(unique, row.records)} AS a${i}`);
await connection.run(`CREATE TABLE t AS SELECT r AS rownum, ${columns.join(', ')} FROM range(${row.records}) t(r)`);
const pageQuery = (offset) =>
  `SELECT rownum, a0, a1, a2, a3, a4 FROM t ORDER BY a0, rownum LIMIT 50 OFFSET ${offset}`;

let failed = false;
const fail = (message) => {
  console.error(message);
  failed = true;
};
const offsets = row.offsets;
const sameRows = (peerRows, records) => JSON.stringify(peerRows.map((r) => Number(r[0]))) === JSON.stringify(records);

const oursFirst = [];
const peerFirst = [];
const widths = [];
const oursPages = offsets.map(() => []);
const peerPages = offsets.map(() => []);
for (let round = 0; round < Number(options.runs); ++round) {
  const figures = (await ours.roundLine()).split(' ').map(Number);
  oursFirst.push(figures[0]);
  offsets.forEach((_, i) => oursPages[i].push(figures[i + 1]));
  widths.push(figures[offsets.length + 1]);
  for (let i = 0; i < offsets.length; ++i) {
    const start = process.hrtime.bigint();
    const reader = await connection.runAndReadAll(pageQuery(offsets[i]));
    const took = seconds(start);
    peerPages[i].push(took);
    if (offsets[i] === 0) peerFirst.push(took);
    if (!sameRows(reader.getRows(), row.pages[i]))
      fail(`round ${round}, offset ${offsets[i]}: DuckDB's rows differ from ours`);
  }
}
await ours.end();
connection.closeSync();
instance.closeSync();

console.log(`node-information pages of 50 rows of 5 columns sorted by an attribute of ${row.uniques[0]} values, ` +
  `one thread; DuckDB ${version} ORDER BY a0, rownum LIMIT 50 OFFSET k; ${options.runs} rounds, ours and ` +
  `DuckDB's alternating; records ${row.records}`);
if (peerFirst.length > 0) {
  const ratios = oursFirst.map((t, k) => t / peerFirst[k]);
  console.log(`first page after a change (record order computed): ours ${bestMedian(oursFirst, 1000, 2)} ms  ` +
    `DuckDB ${bestMedian(peerFirst, 1000, 2)} ms  ours/DuckDB ${ratioRange(ratios, 3)} (target ${target.toFixed(1)}x)`);
}
offsets.forEach((offset, i) => {
  const ratios = oursPages[i].map((t, k) => t / peerPages[i][k]);
  console.log(`offset ${String(offset).padStart(8)}: ours ${bestMedian(oursPages[i], 1000, 2)} ms  DuckDB ` +
    `${bestMedian(peerPages[i], 1000, 2)} ms  ours/DuckDB ${ratioRange(ratios, 3)} (target ${target.toFixed(1)}x)`);
});
console.log(`width measurement of the five columns: ${bestMedian(widths, 1000, 3)} ms, ` +
  `${((median(widths) / median(oursPages[0])) * 100).toFixed(1)}% of the median page at offset ${offsets[0]}`);
console.log('checked: every page\'s record numbers against DuckDB\'s, and in the program every page\'s rows and ' +
  'values against a plain counting sort of the formulas');
if (failed) process.exit(1);
