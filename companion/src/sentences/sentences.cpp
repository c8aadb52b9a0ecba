// SPDX-License-Identifier: GPL-3.0-or-later
#include "sentences/sentences.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/json.h"
#include "project/project_cache.h"
#include "project/project_name.h"
#include "sentences/agents/registry.h"
#include "sentences/commands/command_sentences.h"
#include "sentences/final_messages.h"
#include "sentences/hook_sentences.h"
#include "sentences/json_fields.h"
#include "sentences/plain_text.h"
#include "sentences/spoken_words.h"
#include "system/steady_clock.h"

namespace quorlvox::sentences {
namespace {

using simdjson::dom::element;

// Bounds that a flood of distinct events cannot push the memory past.
constexpr size_t kMaxSaid = 256;
constexpr size_t kMaxProjects = 64;
// Bounds the four maps that are kept per session: permissionAsks, openAsks, done and toolsHeard.
constexpr size_t kMaxSessions = 64;

// The sentence of the event's kind, with neither project nor memory applied.
std::optional<Sentence> kindSentence(element event, const SentenceRules& rules,
                                     std::string_view kind) {
  std::optional<Sentence> sentence;
  if (kind == "say" && rules.speakSay) {
    sentence.emplace();
    sentence->text = oneLine(stringAt(event, "text").value_or(""));
    sentence->mood = oneLine(stringAt(event, "mood").value_or(""));
  } else if (kind == "command" && rules.speakCommand) {
    sentence = commandSentence(event, rules);
  } else if (const auto hook = memberAt(event, "hook");
             kind == "claude" && rules.speakClaude && hook) {
    sentence = hookSentence(*hook, rules);
  }
  if (!sentence || sentence->text.empty()) return std::nullopt;
  sentence->kind = std::string(kind);
  return sentence;
}

// Needs a map whose values are times. Each removal scans the whole map, which stays cheap because
// callers run this after each insertion, when at most one entry is over the bound.
template <typename Map>
void keepAtMost(Map& map, size_t count) {
  while (map.size() > count) {
    auto oldest = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (it->second < oldest->second) oldest = it;
    }
    map.erase(oldest);
  }
}

void forgetOld(SentenceMemory& memory, double now) {
  std::erase_if(memory.projects,
                [&](const auto& heard) { return now - heard.second > kProjectWindowSeconds; });
  if (memory.inMind && now - memory.inMind->second > kProjectContextSeconds) memory.inMind.reset();
  while (!memory.said.empty() &&
         (now - memory.said.front().second > kRepeatSeconds || memory.said.size() > kMaxSaid)) {
    memory.said.pop_front();
  }
  std::erase_if(memory.permissionAsks,
                [&](const auto& ask) { return now - ask.second.second > kPermissionPairSeconds; });
  std::erase_if(memory.done,
                [&](const auto& done) { return now - done.second > kIdleAfterDoneSeconds; });
}

// The hook payload of a "claude" event: the object itself, or the first object of a list.
std::optional<element> hookOf(element event) {
  element hook;
  // A record without a kind fails this test too, because an empty optional is unequal to any
  // string.
  if (stringAt(event, "kind") != "claude" || event["hook"].get(hook) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  if (simdjson::dom::array list; hook.get_array().get(list) == simdjson::SUCCESS) {
    for (element item : list) {
      if (item.is_object()) return item;
    }
    return std::nullopt;
  }
  return hook.is_object() ? std::optional(hook) : std::nullopt;
}

// At most kMaxSessions requests of each kind, the oldest going first.
void keepOpenAsksBounded(SentenceMemory& memory) {
  for (auto* asks : {&memory.openAsks, &memory.asksBeforeTools}) {
    while (asks->size() > kMaxSessions) {
      asks->erase(std::min_element(asks->begin(), asks->end(), [](const auto& a, const auto& b) {
        return a.second.when < b.second.when;
      }));
    }
  }
}

// What every hook event tells of a session, spoken or not, in its agent's words: a tool
// that ran, a stop or a new prompt answers its permission request; a stop is the time the
// agent was done, and its final message the project's last.
void followSession(SentenceMemory& memory, element event, double now,
                   const ProjectFinder& findProject) {
  std::optional<element> hook = hookOf(event);
  if (!hook) return;
  const agents::Agent* agent = agents::agentOf(*hook);
  const agents::Agent& table = agent ? *agent : agents::defaultAgent();
  const std::string session(stringAt(*hook, "session_id").value_or(""));
  const std::string_view name = agents::eventOf(table, *hook);
  if (agents::isOneOf(table.permissionAnswers, name)) {
    memory.openAsks.erase(session);
    memory.asksBeforeTools.erase(session);
  }
  if (!table.doneEvent.empty() && name == table.doneEvent) {
    memory.done[session] = now;
    keepAtMost(memory.done, kMaxSessions);
    const std::string cwd = cwdOf(event);
    keepFinalMessage(memory, table, agents::agentKey(agent), *hook,
                     cwd.empty() ? "" : findProject(cwd), now);
  }
  if (agents::isOneOf(table.toolEvents, name)) {
    memory.toolsHeard[session] = now;
    keepAtMost(memory.toolsHeard, kMaxSessions);
    // The session's tool events are heard after all: its request, moments old, is open.
    if (auto ask = memory.asksBeforeTools.extract(session);
        !ask.empty() && now - ask.mapped().when <= kPermissionPairSeconds) {
      memory.openAsks.insert_or_assign(session, std::move(ask.mapped()));
      keepOpenAsksBounded(memory);
    }
  }
}

// Claude Code's idle prompt: Claude waits for the next prompt. Soon after Claude was done in
// that session it tells nothing new (kAfterDone); else it still asks nothing of the user
// (kNeedsNothing). kNone for any other event.
speech::Reason idlePromptReason(const SentenceMemory& memory, element event) {
  std::optional<element> hook = hookOf(event);
  if (!hook || stringAt(*hook, "hook_event_name") != "Notification" ||
      stringAt(*hook, "notification_type") != "idle_prompt") {
    return speech::Reason::kNone;
  }
  return memory.done.contains(std::string(stringAt(*hook, "session_id").value_or("")))
             ? speech::Reason::kAfterDone
             : speech::Reason::kNeedsNothing;
}

// A project as the memory keeps it: with the machine it is on, for a relayed event.
TextHash projectHash(std::string_view host, std::string_view project) {
  return textHash(std::string(host) + '\n' + std::string(project));
}

// Whether another project was active within the window.
bool severalProjects(const SentenceMemory& memory, TextHash project) {
  for (const auto& [active, when] : memory.projects) {
    if (active != project) return true;
  }
  return false;
}

// A project's name before a sentence: the owner of its subject ("etl jobs' ", "webshop's "),
// or apart from a sentence that opens with no subject ("webshop: "). flite pauses at a
// colon for half a second more.
std::string projectLead(const std::string& name, bool subjectFirst) {
  if (!subjectFirst) return name + ": ";
  return name + (name.back() == 's' ? "' " : "'s ");
}

bool inMind(const SentenceMemory& memory, TextHash project) {
  return memory.inMind && memory.inMind->first == project;
}

bool saidLately(const SentenceMemory& memory, TextHash hash) {
  for (const auto& [said, when] : memory.said) {
    if (said == hash) return true;
  }
  return false;
}

// The other half of a permission request that was told moments ago in the same session.
bool permissionToldLately(const SentenceMemory& memory, const Sentence& sentence) {
  // The event must differ: two PermissionRequest hooks in a row are two requests, but a
  // PermissionRequest followed by a Notification is one.
  auto ask = memory.permissionAsks.find(textHash(sentence.session));
  return ask != memory.permissionAsks.end() && ask->second.first != textHash(sentence.event);
}

// A sentence said: `said` is what the repeat rule compares, and `project` its project's
// hash when it has one (`named`: its name led it).
void remember(SentenceMemory& memory, const Sentence& sentence, TextHash said,
              std::optional<TextHash> project, bool named, double now) {
  memory.said.emplace_back(said, now);
  if (memory.said.size() > kMaxSaid) memory.said.pop_front();
  if (project && (named || inMind(memory, *project))) memory.inMind.emplace(*project, now);
  if (sentence.permissionRequest) {
    memory.permissionAsks[textHash(sentence.session)] = {textHash(sentence.event), now};
    while (memory.permissionAsks.size() > kMaxSessions) {
      memory.permissionAsks.erase(memory.permissionAsks.begin());
    }
    auto& asks = memory.toolsHeard.contains(sentence.session) ? memory.openAsks
                                                              : memory.asksBeforeTools;
    asks[sentence.session] = OpenAsk{.sentence = sentence, .when = now};
    keepOpenAsksBounded(memory);
  }
}

}  // namespace

// std::hash promises equal values for equal texts only within one run of the program, so these
// values must not be stored.
TextHash textHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::string cwdOf(element event) {
  if (auto cwd = stringAt(event, "cwd"); cwd && !cwd->empty()) return std::string(*cwd);
  if (const auto hook = memberAt(event, "hook")) {
    return std::string(stringAt(*hook, "cwd").value_or(""));
  }
  return "";
}

// HOME is read once, when the finder is made. Copies of the returned function share one cache
// through the shared_ptr.
ProjectFinder homeProjectFinder() {
  const char* home = std::getenv("HOME");
  auto cache = std::make_shared<ProjectCache>();
  // getenv gives null when HOME is unset, and a std::string must not be assigned null.
  cache->home = home ? home : "";
  return
      [cache](std::string_view cwd) { return cachedProjectOf(*cache, cwd, sys::steadySeconds()); };
}

std::optional<Sentence> sentenceFor(element event, const SentenceRules& rules,
                                    SentenceMemory& memory, double now,
                                    const ProjectFinder& findProject, std::string_view host) {
  std::optional<std::string_view> kind = stringAt(event, "kind");
  if (!kind) return std::nullopt;
  forgetOld(memory, now);
  followSession(memory, event, now, findProject);
  const std::string cwd = cwdOf(event);
  const std::string project = cwd.empty() ? "" : findProject(cwd);
  // A say event's text is the caller's own words: never led by a project, nor counted.
  const std::string lead = *kind == "say" ? "" : speakableName(project);
  const TextHash projectKey = projectHash(host, project);
  if (!lead.empty()) {
    memory.projects[projectKey] = now;
    keepAtMost(memory.projects, kMaxProjects);
  }
  std::optional<Sentence> sentence = kindSentence(event, rules, *kind);
  if (!sentence) return std::nullopt;
  sentence->cwd = cwd;
  sentence->terminal = stringAt(event, "terminal").value_or("");
  sentence->project = project;
  // The same words of the same project are a repeat, whether or not its name led them.
  const TextHash said = textHash(std::string(host) + '\n' + project + '\n' + sentence->text);
  const bool named =
      !lead.empty() && severalProjects(memory, projectKey) && !inMind(memory, projectKey);
  if (named) sentence->text = projectLead(lead, sentence->subjectFirst) + sentence->text;
  if (std::string lead = speakableName(host); sentence->kind != "say" && !lead.empty()) {
    sentence->text = lead + ": " + sentence->text;
  }
  if (sentence->reason != speech::Reason::kNone) return sentence;
  if (sentence->permissionRequest && permissionToldLately(memory, *sentence)) {
    memory.permissionAsks.erase(textHash(sentence->session));
    sentence->reason = speech::Reason::kRepeat;
  } else if (saidLately(memory, said)) {
    sentence->reason = speech::Reason::kRepeat;
  } else if (const speech::Reason idle = idlePromptReason(memory, event);
             !rules.idleAfterDone && idle != speech::Reason::kNone) {
    sentence->reason = idle;
  } else {
    remember(memory, *sentence, said, lead.empty() ? std::nullopt : std::optional(projectKey),
             named, now);
  }
  return sentence;
}

void forgetProjectInMind(SentenceMemory& memory) { memory.inMind.reset(); }

std::vector<Sentence> permissionRepeats(SentenceMemory& memory, double now) {
  std::vector<Sentence> due;
  for (auto& [session, ask] : memory.openAsks) {
    if (!ask.repeated && now - ask.when >= kPermissionRepeatSeconds) {
      due.push_back(ask.sentence);
      ask.repeated = true;
    }
  }
  return due;
}

std::optional<double> nextPermissionRepeat(const SentenceMemory& memory) {
  std::optional<double> next;
  for (const auto& [session, ask] : memory.openAsks) {
    const double due = ask.when + kPermissionRepeatSeconds;
    if (!ask.repeated && (!next || due < *next)) next = due;
  }
  return next;
}

std::optional<Sentence> sentenceFor(std::string_view json, const SentenceRules& rules,
                                    SentenceMemory& memory, double now,
                                    const ProjectFinder& findProject, std::string_view host) {
  // quorl takes hook payloads as deep as its reader goes, and the record is one level more.
  std::optional<quorl::platform::JsonDocument> document;
  // The parsed elements point into the parser's memory, so the parser moves into the document and
  // lives as long as it does.
  auto parser = std::make_shared<simdjson::dom::parser>();
  if (parser->allocate(json.size(), kMaxEventDepth) == simdjson::SUCCESS) {
    if (auto root = quorl::platform::parseJsonWith(*parser, json, false)) {
      document = quorl::platform::JsonDocument{std::move(parser), *root};
    }
  }
  // Reached when the allocation or the first parse failed; the same text then gets a second try.
  if (!document) document = quorl::platform::parseJson(json);
  if (!document || !document->root.is_object()) return std::nullopt;
  return sentenceFor(document->root, rules, memory, now, findProject, host);
}

}  // namespace quorlvox::sentences
