// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the model's Messages API on 127.0.0.1, for running real Claude Code
// turns offline. A request that offers the Bash tool and carries no tool result yet is
// answered with one Bash tool call; once the tool result is back, with the final answer.
// Every other request (a title, a summary, a token count) gets a short text.
//
//   node model_server.js --port-file FILE --command CMD --answer TEXT [--log FILE]
//
// The port is written to FILE once the server listens. Each request is appended to the
// log as one JSON line. The server ends on SIGTERM, or by itself after ten minutes.
'use strict';

const fs = require('fs');
const http = require('http');

function option(name) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : undefined;
}

const portFile = option('--port-file');
const command = option('--command');
const answer = option('--answer');
const logFile = option('--log');
if (!portFile || command === undefined || answer === undefined) {
  process.stderr.write('usage: model_server.js --port-file FILE --command CMD --answer TEXT\n');
  process.exit(2);
}

let messageCount = 0;

function log(entry) {
  if (logFile) fs.appendFileSync(logFile, JSON.stringify(entry) + '\n');
}

function hasToolResult(message) {
  return Array.isArray(message.content) &&
      message.content.some((block) => block && block.type === 'tool_result');
}

// What the model says next: a tool call, the final answer, or a plain short text.
function reply(body) {
  const tools = Array.isArray(body.tools) ? body.tools : [];
  const messages = Array.isArray(body.messages) ? body.messages : [];
  const last = messages[messages.length - 1] || {};
  if (tools.some((tool) => tool && tool.name === 'Bash')) {
    if (last.role === 'user' && hasToolResult(last)) {
      return {content: [{type: 'text', text: answer}], stop_reason: 'end_turn'};
    }
    return {
      content: [{
        type: 'tool_use',
        id: `toolu_${String(++messageCount).padStart(4, '0')}`,
        name: 'Bash',
        input: {command, description: 'Run the command'},
      }],
      stop_reason: 'tool_use',
    };
  }
  return {content: [{type: 'text', text: 'ok'}], stop_reason: 'end_turn'};
}

function message(body, content, stopReason) {
  return {
    id: `msg_${String(++messageCount).padStart(4, '0')}`,
    type: 'message',
    role: 'assistant',
    model: body.model || 'claude-stand-in',
    content,
    stop_reason: stopReason,
    stop_sequence: null,
    usage: {input_tokens: 10, output_tokens: 10},
  };
}

// The same message as a stream of server-sent events, one content block after another.
function writeStream(response, body, content, stopReason) {
  response.writeHead(200, {
    'content-type': 'text/event-stream',
    'cache-control': 'no-cache',
    'request-id': 'req_stand_in',
  });
  const send = (type, data) =>
    response.write(`event: ${type}\ndata: ${JSON.stringify({type, ...data})}\n\n`);
  const start = message(body, [], null);
  start.usage = {input_tokens: 10, output_tokens: 1};
  send('message_start', {message: start});
  content.forEach((block, index) => {
    if (block.type === 'text') {
      send('content_block_start', {index, content_block: {type: 'text', text: ''}});
      send('content_block_delta', {index, delta: {type: 'text_delta', text: block.text}});
    } else {
      send('content_block_start',
           {index, content_block: {type: 'tool_use', id: block.id, name: block.name, input: {}}});
      send('content_block_delta',
           {index, delta: {type: 'input_json_delta', partial_json: JSON.stringify(block.input)}});
    }
    send('content_block_stop', {index});
  });
  send('message_delta',
       {delta: {stop_reason: stopReason, stop_sequence: null}, usage: {output_tokens: 10}});
  send('message_stop', {});
  response.end();
}

function writeJson(response, status, value) {
  response.writeHead(status, {'content-type': 'application/json', 'request-id': 'req_stand_in'});
  response.end(JSON.stringify(value));
}

const server = http.createServer((request, response) => {
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const text = Buffer.concat(chunks).toString('utf8');
    let body = {};
    try {
      body = text ? JSON.parse(text) : {};
    } catch {
      body = {};
    }
    const path = request.url.split('?')[0];
    log({method: request.method, path, body});
    if (request.method === 'POST' && path === '/v1/messages/count_tokens') {
      writeJson(response, 200, {input_tokens: 10});
    } else if (request.method === 'POST' && path === '/v1/messages') {
      const {content, stop_reason: stopReason} = reply(body);
      if (body.stream) {
        writeStream(response, body, content, stopReason);
      } else {
        writeJson(response, 200, message(body, content, stopReason));
      }
    } else {
      writeJson(response, 404,
                {type: 'error', error: {type: 'not_found_error', message: 'not here'}});
    }
  });
});

server.listen(0, '127.0.0.1', () => {
  const temporary = `${portFile}.partial`;
  fs.writeFileSync(temporary, String(server.address().port));
  fs.renameSync(temporary, portFile);
});

process.on('SIGTERM', () => process.exit(0));
setTimeout(() => process.exit(0), 10 * 60 * 1000).unref();
