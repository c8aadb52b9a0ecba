// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in on 127.0.0.1 for the model APIs of the coding agents, for running their real
// turns offline: Anthropic's Messages API (Claude Code), OpenAI's Responses API (Codex CLI)
// and Google's Generative Language API (Gemini CLI). A request that offers the agent's
// shell tool and carries no tool result yet is answered with one call of that tool running
// CMD; once the tool result is back, with the final answer. Every other request (a title,
// a summary, a token count) gets a short text.
//
//   node model_server.js --port-file FILE --command CMD --answer TEXT [--log FILE] [--escalate]
//                        [--tool NAME --input JSON]
//
// With --tool, the Messages API's call is of that tool (AskUserQuestion, ExitPlanMode, ...)
// with the input given, rather than of Bash running CMD. With --escalate, the Responses API's tool call asks to run CMD outside Codex's sandbox,
// which Codex must ask the user to allow. The port is written to FILE once the server
// listens. Each request is appended to the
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
const escalate = process.argv.includes('--escalate');
const toolName = option('--tool') || 'Bash';
const toolInput = option('--input');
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
  // A tool that Claude Code defers (ExitPlanMode) is not among those offered, but is
  // called as the model would once it had looked it up.
  if (tools.some((tool) => tool && (tool.name === toolName || (toolInput && tool.name === 'Bash')))) {
    if (last.role === 'user' && hasToolResult(last)) {
      return {content: [{type: 'text', text: answer}], stop_reason: 'end_turn'};
    }
    return {
      content: [{
        type: 'tool_use',
        id: `toolu_${String(++messageCount).padStart(4, '0')}`,
        name: toolName,
        input: toolInput ? JSON.parse(toolInput) : {command, description: 'Run the command'},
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


// OpenAI's Responses API, as Codex streams it: one output item, then the completion.
function writeResponses(response, body) {
  const input = Array.isArray(body.input) ? body.input : [];
  const tools = Array.isArray(body.tools) ? body.tools : [];
  const id = `resp_${String(++messageCount).padStart(4, '0')}`;
  let item = {type: 'message', role: 'assistant', id: `msg_${id}`, status: 'completed',
              content: [{type: 'output_text', text: 'ok', annotations: []}]};
  if (tools.some((tool) => tool && tool.name === 'exec_command')) {
    if (input.some((entry) => entry && entry.type === 'function_call_output')) {
      item.content[0].text = answer;
    } else {
      item = {type: 'function_call', id: `fc_${id}`, status: 'completed', name: 'exec_command',
              arguments: JSON.stringify(escalate ? {cmd: command,
                                                    sandbox_permissions: 'require_escalated',
                                                    justification: 'Run the command'}
                                                 : {cmd: command}),
              call_id: `call_${id}`};
    }
  }
  response.writeHead(200, {'content-type': 'text/event-stream', 'cache-control': 'no-cache'});
  const send = (type, data) =>
    response.write(`event: ${type}\ndata: ${JSON.stringify({type, ...data})}\n\n`);
  send('response.created', {response: {id, status: 'in_progress'}});
  send('response.output_item.added', {output_index: 0, item});
  if (item.type === 'message') {
    send('response.output_text.delta',
         {output_index: 0, content_index: 0, item_id: item.id, delta: item.content[0].text});
  }
  send('response.output_item.done', {output_index: 0, item});
  send('response.completed', {
    response: {id, status: 'completed', output: [item],
               usage: {input_tokens: 10, input_tokens_details: {cached_tokens: 0},
                       output_tokens: 10, output_tokens_details: {reasoning_tokens: 0},
                       total_tokens: 20}},
  });
  response.end();
}

// Google's generateContent and streamGenerateContent, as Gemini CLI calls them.
function geminiReply(body) {
  const contents = Array.isArray(body.contents) ? body.contents : [];
  const tools = Array.isArray(body.tools) ? body.tools : [];
  const offersShell = tools.some((tool) => Array.isArray(tool.functionDeclarations) &&
      tool.functionDeclarations.some((f) => f && f.name === 'run_shell_command'));
  const last = contents[contents.length - 1] || {};
  const answered = Array.isArray(last.parts) && last.parts.some((part) => part.functionResponse);
  let parts = [{text: 'ok'}];
  if (offersShell) {
    parts = answered ? [{text: answer}]
                     : [{functionCall: {name: 'run_shell_command', args: {command}}}];
  } else if (body.generationConfig && body.generationConfig.responseMimeType ===
             'application/json') {
    // The client's own small questions (which model, who speaks next) want JSON.
    parts = [{text: JSON.stringify({reasoning: 'stand-in', next_speaker: 'user',
                                    model_choice: 'flash', complexity_reasoning: 'stand-in',
                                    complexity_score: 1})}];
  }
  return {
    candidates: [{content: {role: 'model', parts}, finishReason: 'STOP', index: 0}],
    usageMetadata: {promptTokenCount: 10, candidatesTokenCount: 10, totalTokenCount: 20},
    modelVersion: 'gemini-stand-in',
  };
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
    } else if (request.method === 'POST' && path.endsWith('/responses')) {
      writeResponses(response, body);
    } else if (request.method === 'POST' && path.endsWith(':streamGenerateContent')) {
      response.writeHead(200, {'content-type': 'text/event-stream'});
      response.end(`data: ${JSON.stringify(geminiReply(body))}\r\n\r\n`);
    } else if (request.method === 'POST' && path.endsWith(':generateContent')) {
      writeJson(response, 200, geminiReply(body));
    } else if (request.method === 'POST' && path.endsWith(':countTokens')) {
      writeJson(response, 200, {totalTokens: 10});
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
