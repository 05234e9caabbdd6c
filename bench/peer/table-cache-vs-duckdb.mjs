// A data-source table over a CSV file of 10 million records in 10 columns (about 1 GB, the text
// source benchmark's file, written by text_source_peer), ours beside DuckDB, both on one thread
// (DuckDB with threads = 1; our reader of the native cache file deciphers and inflates it on two
// threads of its own ahead of the thread that takes the data in, and its writer compresses and
// enciphers on two behind the thread that lays the data out), in the same run:
//   first load  ours: a fresh application opens the workspace's application with its caches
//               refreshed; the table (not live) reads data.csv through the load road and writes its
//               native cache file LUNCache/Events.lun before the open returns (so the table is
//               usable when its cache is written). DuckDB: read_csv of data.csv into a table, once
//               all_varchar (as ours keeps the texts) and once with its detection of types. Beside
//               the times, the peak memory: ours the growth of the resident memory during the
//               open (the kernel's high-water mark), DuckDB's the growth of this process's
//               resident memory, sampled every 20 ms during its load.
//   reopen      ours: a fresh application opens it as usual and the table loads its native cache,
//               then a checksum over every record of every column. DuckDB: a new instance opens
//               its own database file of the same data (written beforehand) and answers the same
//               checksum; and the same checksum straight over a Parquet file of the same data
//               (written beforehand).
// The checksum, per column, is the sum of the texts' byte lengths and of their first byte codes
// (DuckDB: count(*), sum(strlen(c)), sum(ascii(c))). Our program checks every load of its own
// against what text_source_peer wrote (record count, distinct counts, every column's texts in
// record order by MD5) and the reopen's checksum against the first load's; here every DuckDB
// answer is checked against our checksum, and DuckDB's database file once, in full, against the
// written MD5s. The first round of each step is untimed; then RUNS rounds alternate every step;
// figures are medians in ms, each ratio the median of the rounds' ratios with their min and max.
//
//   node bench/peer/table-cache-vs-duckdb.mjs [--runs N] [--rows N] [--program PATH] [--writer PATH]
// (scripts/install-bench-peers installs DuckDB; the programs are built with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, scratchFolder } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  {
    runs: 3,
    rows: 10_000_000,
    program: path.join(here, '../../build/bench/table_cache_peer'),
    writer: path.join(here, '../../build/bench/text_source_peer'),
  },
  'usage: table-cache-vs-duckdb.mjs [--runs N] [--rows N] [--program PATH] [--writer PATH]',
);
const runs = Number(options.runs);
const rows = Number(options.rows);
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const mb = (file) => (statSync(file).size / 1e6).toFixed(0);
const load = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');

const { folder: dir, fail } = scratchFolder('table-cache-peer-');
try {
  const loadBefore = load();
  const made = spawnSync(options.writer, ['write', dir, String(rows)], { stdio: 'inherit' });
  if (made.status !== 0) fail(`${options.writer} write failed`);
  const csv = path.join(dir, 'data.csv');
  const parquet = path.join(dir, 'data.parquet');
  const database = path.join(dir, 'data.duckdb');
  const figures = readFileSync(path.join(dir, 'figures.tsv'), 'utf8').trim().split('\n').slice(1)
    .map((line) => line.split('\t')).map(([, name, distinct, md5]) => ({ name, distinct: BigInt(distinct), md5 }));

  const child = spawn(options.program, [dir], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${options.program} ended early`);
    return value;
  };
  const [tag, names] = (await next()).split('\t');
  if (tag !== 'columns' || (await next()) !== 'ready') throw new Error('unexpected start of our program');
  const columns = names.split(',');
  if (columns.join(',') !== figures.map((f) => f.name).join(',')) throw new Error('the columns differ');
  let expected = null;
  const ours = async (command) => {
    child.stdin.write(`${command}\n`);
    const [open, sum, cacheBytes, count, sums, peak] = (await next()).split('\t');
    const figures = [BigInt(count), ...sums.split(',').flatMap((s) => s.split(':').map(BigInt))];
    if (expected && figures.some((f, i) => f !== expected[i])) throw new Error(`${command}: the checksum differs`);
    expected = figures;
    return { open: Number(open), sum: Number(sum), cacheBytes: Number(cacheBytes), peak: Number(peak) };
  };

  const quoted = (name) => `"${name}"`;
  const checksum = (from) =>
    `SELECT count(*), ${columns.map((c) => `sum(strlen(${quoted(c)})), sum(ascii(${quoted(c)}))`).join(', ')} FROM ${from}`;
  const readCsv = `read_csv('${csv}', header = true, delim = ',', quote = '"', all_varchar = true)`;
  const check = (what, row) => {
    if (row.length !== expected.length || row.some((f, i) => BigInt(f) !== expected[i])) {
      throw new Error(`${what}: DuckDB's checksum ${row.join(', ')}, ours ${expected.join(', ')}`);
    }
  };

  // Ours first, so that the checksum that DuckDB's answers are checked against is known.
  const first = [await ours('first')];
  const reopen = [await ours('reopen')];

  // DuckDB's database file and Parquet file of the same data, written untimed; the database
  // file checked in full against the texts written.
  const setup = await DuckDBInstance.create(database);
  const setupConnection = await setup.connect();
  const version = (await setupConnection.runAndReadAll('SELECT version()')).getRows()[0][0];
  await setupConnection.run(`CREATE TABLE t AS SELECT * FROM ${readCsv}`);
  for (const f of figures) {
    const [[md5]] = (await setupConnection.runAndReadAll(
      `SELECT md5(string_agg(${quoted(f.name)}, chr(10) ORDER BY rowid)) FROM t`,
    )).getRows();
    if (md5 !== f.md5) throw new Error(`DuckDB's column ${f.name} differs from the data written`);
  }
  await setupConnection.run(`COPY t TO '${parquet}' (FORMAT parquet)`);
  setupConnection.closeSync();
  setup.closeSync();

  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();
  // A load into a table, timed and its resident growth sampled.
  const duckLoad = async (query) => {
    await connection.run('DROP TABLE IF EXISTS c');
    const base = process.memoryUsage().rss;
    let peak = base;
    const sampler = setInterval(() => {
      peak = Math.max(peak, process.memoryUsage().rss);
    }, 20);
    const start = process.hrtime.bigint();
    await connection.run(query);
    const ms = milliseconds(start);
    clearInterval(sampler);
    peak = Math.max(peak, process.memoryUsage().rss);
    return { ms, peak: peak - base };
  };
  const duckCsv = async () => {
    const load = await duckLoad(`CREATE TABLE c AS SELECT * FROM ${readCsv}`);
    check('DuckDB read CSV', (await connection.runAndReadAll(checksum('c'))).getRows()[0]);
    return load;
  };
  // With its type detection the columns are no longer all texts: the record count and every
  // column's distinct count are checked against the data written.
  const duckTyped = async () => {
    const load = await duckLoad(`CREATE TABLE c AS SELECT * FROM read_csv('${csv}')`);
    const row = (await connection.runAndReadAll(
      `SELECT count(*), ${columns.map((c) => `count(DISTINCT ${quoted(c)})`).join(', ')} FROM c`,
    )).getRows()[0];
    if (BigInt(row[0]) !== BigInt(rows)) throw new Error(`DuckDB typed read ${row[0]} records, written ${rows}`);
    figures.forEach((f, i) => {
      if (BigInt(row[i + 1]) !== f.distinct) {
        throw new Error(`DuckDB typed: column ${f.name} has ${row[i + 1]} distinct values, written ${f.distinct}`);
      }
    });
    return load;
  };
  const duckParquet = async () => {
    const start = process.hrtime.bigint();
    const row = (await connection.runAndReadAll(checksum(`read_parquet('${parquet}')`))).getRows()[0];
    const ms = milliseconds(start);
    check('DuckDB Parquet', row);
    return ms;
  };
  // A new instance on the database file and the checksum, timed until the answer is read.
  const duckFile = async () => {
    const start = process.hrtime.bigint();
    const opened = await DuckDBInstance.create(database, { threads: '1', access_mode: 'READ_ONLY' });
    const c = await opened.connect();
    const row = (await c.runAndReadAll(checksum('t'))).getRows()[0];
    const ms = milliseconds(start);
    check('DuckDB database file', row);
    c.closeSync();
    opened.closeSync();
    return ms;
  };
  const duck = {
    csv: [await duckCsv()], typed: [await duckTyped()], parquet: [await duckParquet()], file: [await duckFile()],
  };
  await connection.run('DROP TABLE IF EXISTS c');
  for (const list of [first, reopen, duck.csv, duck.typed, duck.parquet, duck.file]) list.length = 0;

  for (let i = 0; i < runs; ++i) {
    first.push(await ours('first'));
    duck.csv.push(await duckCsv());
    duck.typed.push(await duckTyped());
    await connection.run('DROP TABLE IF EXISTS c');
    reopen.push(await ours('reopen'));
    duck.file.push(await duckFile());
    duck.parquet.push(await duckParquet());
  }
  child.stdin.end();
  await new Promise((resolve) => child.on('close', resolve));
  connection.closeSync();
  instance.closeSync();

  const ratio = (a, b) => {
    const r = a.map((x, i) => x / b[i]);
    return `${median(r).toFixed(3)} [${Math.min(...r).toFixed(3)}-${Math.max(...r).toFixed(3)}]`;
  };
  const ms = (list) => median(list).toFixed(0).padStart(7);
  const firstOpen = first.map((f) => f.open);
  const csvMs = duck.csv.map((d) => d.ms);
  const typedMs = duck.typed.map((d) => d.ms);
  const mbOf = (list) => (median(list) / 1e6).toFixed(0).padStart(7);
  const reopenOpen = reopen.map((r) => r.open);
  const reopenRead = reopen.map((r) => r.open + r.sum);
  console.log(`${rows} records in ${columns.length} columns, one thread; DuckDB ${version}; medians of ${runs} ` +
    `rounds in ms; load average ${loadBefore} before, ${load()} after`);
  console.log(`files: data.csv ${mb(csv)} MB, Events.lun ${(first[0].cacheBytes / 1e6).toFixed(0)} MB, ` +
    `data.duckdb ${mb(database)} MB, data.parquet ${mb(parquet)} MB; every result checked`);
  console.log(`ours   first load (open, read data.csv, write the cache)  ${ms(firstOpen)}  ` +
    `peak memory ${mbOf(first.map((f) => f.peak))} MB`);
  console.log(`ours   reopen (open, load the cache)                      ${ms(reopenOpen)}`);
  console.log(`ours   reopen + checksum of every column                  ${ms(reopenRead)}  ` +
    `(checksum ${median(reopen.map((r) => r.sum)).toFixed(0)})`);
  console.log(`DuckDB read data.csv into a table (all_varchar)           ${ms(csvMs)}  ` +
    `peak memory ${mbOf(duck.csv.map((d) => d.peak))} MB`);
  console.log(`DuckDB read data.csv into a table (types detected)        ${ms(typedMs)}  ` +
    `peak memory ${mbOf(duck.typed.map((d) => d.peak))} MB`);
  console.log(`DuckDB open data.duckdb + checksum of every column        ${ms(duck.file)}`);
  console.log(`DuckDB checksum of every column of data.parquet           ${ms(duck.parquet)}`);
  console.log(`reopen / first load:                       ${ratio(reopenOpen, firstOpen)}  (target at most 0.1)`);
  console.log(`reopen + checksum / DuckDB database file:  ${ratio(reopenRead, duck.file)}  (target at most 1.0)`);
  console.log(`reopen + checksum / DuckDB Parquet:        ${ratio(reopenRead, duck.parquet)}`);
  console.log(`first load / DuckDB read CSV (all_varchar): ${ratio(firstOpen, csvMs)}`);
  console.log(`first load / DuckDB read CSV (typed):      ${ratio(firstOpen, typedMs)}  (target at most 1.0)`);
  console.log(`first load peak memory / DuckDB typed:     ` +
    `${ratio(first.map((f) => f.peak), duck.typed.map((d) => d.peak))}  (target at most 1.5)`);
  console.log('ratios: median of the rounds [min-max]');
} catch (error) {
  fail(error.stack ?? String(error));
}
rmSync(dir, { recursive: true, force: true });
