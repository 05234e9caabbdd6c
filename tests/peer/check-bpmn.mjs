// Reads BPMN 2.0 files with bpmn-moddle's schema-aware parser and checks what modelling tools rely on:
// no parser warning, every sourceRef, targetRef and bpmnElement resolved, unique ids, and at least two
// waypoints per diagram edge. Prints "ok" and exits with 0, else prints each problem with its file and
// exits with 1.
import { readFileSync } from 'node:fs';
import { BpmnModdle } from 'bpmn-moddle';

const problems = [];
const moddle = new BpmnModdle();

async function check(file) {
  const problem = (text) => problems.push(`${file}: ${text}`);
  let result;
  try {
    result = await moddle.fromXML(readFileSync(file, 'utf8'));
  } catch (error) {
    problems.push(`${file}: not read: ${error.message}`);
    return;
  }
  for (const warning of result.warnings) problem(`warning: ${warning.message}`);

  const ids = new Map();
  const visit = (element, seen) => {
    if (!element || typeof element !== 'object' || seen.has(element)) return;
    seen.add(element);
    if (element.$type && element.id !== undefined) ids.set(element.id, (ids.get(element.id) ?? 0) + 1);
    for (const [key, value] of Object.entries(element)) {
      if (key.startsWith('$') || ['sourceRef', 'targetRef', 'bpmnElement', 'processRef', 'outgoing', 'incoming'].includes(key)) continue;
      if (Array.isArray(value)) value.forEach((v) => visit(v, seen));
      else if (value && typeof value === 'object' && value.$type) visit(value, seen);
    }
  };
  visit(result.rootElement, new Set());
  for (const [id, count] of ids) if (count > 1) problem(`id ${id} used ${count} times`);

  const resolved = (value) => value && typeof value === 'object' && value.$type;
  for (const [id] of ids) {
    const element = result.elementsById[id];
    if (!element) continue;
    if (element.$type === 'bpmn:SequenceFlow') {
      if (!resolved(element.sourceRef)) problem(`${id}: sourceRef not resolved`);
      if (!resolved(element.targetRef)) problem(`${id}: targetRef not resolved`);
    }
    if (element.$type === 'bpmndi:BPMNShape' || element.$type === 'bpmndi:BPMNEdge' || element.$type === 'bpmndi:BPMNPlane') {
      if (!resolved(element.bpmnElement)) problem(`${id}: bpmnElement not resolved`);
    }
    if (element.$type === 'bpmndi:BPMNEdge' && (element.waypoint ?? []).length < 2)
      problem(`${id}: fewer than two waypoints`);
  }
  if (!result.rootElement || result.rootElement.$type !== 'bpmn:Definitions') problems.push('no definitions');
}

for (const file of process.argv.slice(2)) await check(file);
if (problems.length) {
  for (const problem of problems) console.log(problem);
  process.exit(1);
}
console.log('ok');
