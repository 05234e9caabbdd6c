// A CSV file of 10 million records in 10 columns (about 1 GB: identifiers, categories, time
// stamps, amounts, booleans and quoted texts with commas), loaded with type detection by ours
// and by DuckDB, both on one thread (DuckDB with threads = 1), in the same run:
//   ours    the text source reads data.csv into a data set through the table's loading entry
//           (TVisualizationDataSet::LoadData), then every column's type is detected;
//   DuckDB  read_csv with its detection of dialect and types into a table.
// Our program writes data.csv and each column's distinct count and MD5 (untimed, in a process of
// its own). The first load of each side is untimed; there, and in every round, DuckDB's table is
// checked against ours: the record count and each column's distinct count, and for the columns
// that DuckDB keeps as text their texts in record order (by MD5); our program checks every load
// against what it wrote, record by record. Then RUNS rounds alternate the two; figures are
// medians, each ratio the median of the rounds' ratios with their min and max. Our peak memory is
// the growth of the resident memory during a load (from the kernel's high-water mark), beside the
// bytes the loaded columns hold; DuckDB's is the growth of this process's resident memory,
// sampled every 20 ms during its load.
//
//   node bench/peer/text-source-vs-duckdb.mjs [--runs N] [--rows N] [--program PATH]
// (scripts/install-bench-peers installs DuckDB; the program is built with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn, spawnSync } from 'node:child_process';
import { rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, scratchFolder } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  { runs: 3, rows: 10_000_000, program: path.join(here, '../../build/bench/text_source_peer') },
  'usage: text-source-vs-duckdb.mjs [--runs N] [--rows N] [--program PATH]',
);
const runs = Number(options.runs);
const rows = Number(options.rows);
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const mb = (bytes) => (Number(bytes) / 1e6).toFixed(0);

const { folder: dir, fail } = scratchFolder('text-source-peer-');
try {
  const made = spawnSync(options.program, ['write', dir, String(rows)], { stdio: 'inherit' });
  if (made.status !== 0) fail(`${options.program} write failed`);
  const csv = path.join(dir, 'data.csv');

  const child = spawn(options.program, [dir], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${options.program} ended early`);
    return value;
  };
  const columns = [];
  for (let line = await next(); line !== 'ready'; line = await next()) {
    const [tag, name, distinct, md5] = line.split('\t');
    if (tag !== 'column') throw new Error(`unexpected answer ${line}`);
    columns.push({ name, distinct: BigInt(distinct), md5 });
  }
  const loadOurs = async () => {
    child.stdin.write('load\n');
    const [ms, peak, columnBytes, types] = (await next()).split('\t');
    if (!(Number(ms) >= 0)) throw new Error('our load failed');
    return { ms: Number(ms), peak: Number(peak), columnBytes: Number(columnBytes), types };
  };

  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();
  const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
  const quoted = (name) => `"${name}"`;
  const readCsv = `CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv('${csv}')`;
  let duckTypes = [];
  const check = async (inFull) => {
    const figures = (await connection.runAndReadAll(
      `SELECT count(*), ${columns.map((c) => `count(DISTINCT ${quoted(c.name)})`).join(', ')} FROM t`,
    )).getRows()[0];
    if (BigInt(figures[0]) !== BigInt(rows)) throw new Error(`DuckDB read ${figures[0]} records, ours ${rows}`);
    columns.forEach((c, i) => {
      if (BigInt(figures[i + 1]) !== c.distinct) {
        throw new Error(`column ${c.name}: DuckDB has ${figures[i + 1]} distinct values, ours ${c.distinct}`);
      }
    });
    if (!inFull) return;
    duckTypes = (await connection.runAndReadAll('SELECT column_name, data_type FROM duckdb_columns() WHERE ' +
      "table_name = 't' ORDER BY column_index")).getRows();
    for (const [name, type] of duckTypes) {
      if (type !== 'VARCHAR') continue;
      const c = columns.find((x) => x.name === name);
      const [[md5]] = (await connection.runAndReadAll(
        `SELECT md5(string_agg(${quoted(name)}, chr(10) ORDER BY rowid)) FROM t`,
      )).getRows();
      if (md5 !== c.md5) throw new Error(`column ${name} differs from ours`);
    }
  };
  const loadDuckDB = async (inFull) => {
    await connection.run('DROP TABLE IF EXISTS t');
    const base = process.memoryUsage().rss;
    let peak = base;
    const sampler = setInterval(() => {
      peak = Math.max(peak, process.memoryUsage().rss);
    }, 20);
    const start = process.hrtime.bigint();
    await connection.run(readCsv);
    const ms = milliseconds(start);
    clearInterval(sampler);
    peak = Math.max(peak, process.memoryUsage().rss);
    await check(inFull);
    return { ms, peak: peak - base };
  };

  const first = await loadOurs();
  await loadDuckDB(true);
  const ours = [];
  const duckdb = [];
  for (let i = 0; i < runs; ++i) {
    ours.push(await loadOurs());
    duckdb.push(await loadDuckDB(false));
  }
  child.stdin.end();
  await new Promise((resolve) => child.on('close', resolve));
  connection.closeSync();
  instance.closeSync();

  const ratios = ours.map((o, i) => o.ms / duckdb[i].ms);
  const oursMs = median(ours.map((o) => o.ms));
  const duckMs = median(duckdb.map((d) => d.ms));
  const oursPeak = median(ours.map((o) => o.peak));
  console.log(`${rows} records in 10 columns, data.csv ${mb(statSync(csv).size)} MB, one thread; DuckDB ${version}; ` +
    `medians of ${runs} rounds; every result checked against ours`);
  console.log(`ours:   ${oursMs.toFixed(0)} ms, ${(rows / oursMs * 1000 / 1e6).toFixed(2)} M records/s, peak memory ` +
    `${mb(oursPeak)} MB = ${(oursPeak / first.columnBytes).toFixed(2)}x the loaded columns (${mb(first.columnBytes)} MB); ` +
    `detected types ${first.types}`);
  console.log(`DuckDB: ${duckMs.toFixed(0)} ms, ${(rows / duckMs * 1000 / 1e6).toFixed(2)} M records/s, peak memory ` +
    `${mb(median(duckdb.map((d) => d.peak)))} MB (this process's resident growth); types ` +
    duckTypes.map(([name, type]) => `${name} ${type}`).join(', '));
  console.log(`ours/DuckDB ${median(ratios).toFixed(2)} [${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}]`);
} catch (error) {
  fail(error.stack ?? String(error));
}
rmSync(dir, { recursive: true, force: true });
