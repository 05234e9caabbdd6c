'use strict';
// Translation process of the back end. Started with "localeDir=<folder/>" and "language=<code>", it reads
// the flat locale file <folder>/<code>.json (source text -> translation) and answers every request line
// {"key": text, "variables": {name: value}} with one reply line {"success": true, "result": text}, or
// {"success": false, "error": text} when the request cannot be translated.
const fs = require('fs');
const path = require('path');
const readline = require('readline');

function argument(name) {
  const prefix = name + '=';
  const found = process.argv.slice(2).find((a) => a.startsWith(prefix));
  return found === undefined ? '' : found.slice(prefix.length);
}

function loadTranslations() {
  const file = path.join(argument('localeDir'), argument('language') + '.json');
  const text = fs.readFileSync(file, 'utf8');
  // An application without a locale file for the language hands over an empty one.
  if (text.trim() === '') return {};
  const parsed = JSON.parse(text);
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed))
    throw new Error('the locale file ' + file + ' holds no JSON object');
  const translations = new Map();
  for (const [key, value] of Object.entries(parsed)) {
    // A text nobody has translated yet stays in the source language.
    if (typeof value === 'string' && value !== '') translations.set(key, value);
  }
  return translations;
}

// Each {{name}} of a variable replaced by its value; an inserted value is not searched again.
function fillPlaceholders(text, variables) {
  return text.replace(/\{\{([^{}]*)\}\}/g, (whole, name) =>
    Object.prototype.hasOwnProperty.call(variables, name) ? String(variables[name]) : whole);
}

let translations;
let loadError = '';
try {
  translations = loadTranslations();
} catch (error) {
  loadError = 'Cannot read the locale file: ' + error.message;
}

function answer(line) {
  if (loadError !== '') return { success: false, error: loadError };
  let request;
  try {
    request = JSON.parse(line);
  } catch (error) {
    return { success: false, error: 'Invalid request: ' + error.message };
  }
  if (request === null || typeof request !== 'object' || typeof request.key !== 'string')
    return { success: false, error: 'Invalid request: no key' };
  const variables = request.variables !== null && typeof request.variables === 'object' ? request.variables : {};
  const translated = translations instanceof Map && translations.has(request.key) ? translations.get(request.key) : request.key;
  return { success: true, result: fillPlaceholders(translated, variables) };
}

const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
lines.on('line', (line) => {
  if (line.trim() === '') return;
  process.stdout.write(JSON.stringify(answer(line)) + '\n');
});
