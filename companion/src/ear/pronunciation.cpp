// SPDX-License-Identifier: GPL-3.0-or-later
#include "ear/pronunciation.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/text.h"

namespace quorlvox::sentences {
namespace {

// A word as written (in lower case) and as it is said. Each respelling is one that flite's
// English voices read as people say the word (checked against the phones flite gives);
// espeak-ng reads them the same way. Words a voice already gets right (npm, sql, gcc, ssh:
// a word without vowels is spelled) are here only where espeak-ng or speech-dispatcher
// would read them as a word.
struct Respelling {
  std::string_view written;
  std::string_view said;
};
constexpr Respelling kRespellings[] = {
    // Acronyms, spelled. flite reads "api" as "AH-pee", "etl" as "ettle", "cli" as "clee",
    // "ui" as "oo-ee", "ci" as "chee", "aws" as "awes".
    {"ai", "A I"},
    {"api", "A P I"},
    {"aws", "A W S"},
    {"cd", "C D"},
    {"ci", "C I"},
    {"cli", "C L I"},
    {"cpu", "C P U"},
    {"css", "C S S"},
    {"csv", "C S V"},
    {"db", "D B"},
    {"dns", "D N S"},
    {"ec2", "E C 2"},
    {"etl", "E T L"},
    {"gcp", "G C P"},
    {"gpu", "G P U"},
    {"html", "H T M L"},
    {"http", "H T T P"},
    {"https", "H T T P S"},
    {"id", "I D"},
    {"ide", "I D E"},
    {"io", "I O"},
    {"ios", "I O S"},
    {"ip", "I P"},
    {"js", "J S"},
    {"jwt", "J W T"},
    {"llm", "L L M"},
    {"mcp", "M C P"},
    {"npm", "N P M"},
    {"npx", "N P X"},
    {"os", "O S"},
    {"pnpm", "P N P M"},
    {"pr", "P R"},
    {"qa", "Q A"},
    {"s3", "S 3"},
    {"sdk", "S D K"},
    {"sql", "S Q L"},
    {"ssh", "S S H"},
    {"tcp", "T C P"},
    {"tls", "T L S"},
    {"ts", "T S"},
    {"ui", "U I"},
    {"url", "U R L"},
    {"utf8", "U T F 8"},
    {"uv", "U V"},
    {"vm", "V M"},
    // Tools and services, as people say them. flite reads "git" as "jit", "github" as
    // "JITH-ub", "pytest" as "PIE-tust", "django" as "yango", "json" letter by letter.
    {"chatgpt", "chat G P T"},
    {"chmod", "C H mod"},
    {"cmake", "C make"},
    {"debian", "debb ian"},
    {"deno", "dee no"},
    {"django", "jango"},
    {"dotnet", "dot net"},
    {"eslint", "E S lint"},
    {"fastapi", "fast A P I"},
    {"ffmpeg", "F F M peg"},
    {"git", "ghit"},
    {"gitea", "ghit tea"},
    {"github", "ghit hub"},
    {"gitlab", "ghit lab"},
    {"golang", "go lang"},
    {"graphql", "graph Q L"},
    {"gui", "gooey"},
    {"journalctl", "journal control"},
    {"json", "jay son"},
    {"jsonl", "jay son L"},
    {"k8s", "kates"},
    {"kubectl", "cube control"},
    {"kubernetes", "koo ber net ees"},
    {"macos", "mac O S"},
    {"mariadb", "maria D B"},
    {"minikube", "mini cube"},
    {"mongodb", "mongo D B"},
    {"mypy", "my pie"},
    {"mysql", "my S Q L"},
    {"nextjs", "next J S"},
    {"nginx", "engine X"},
    {"nodejs", "node J S"},
    {"nosql", "no S Q L"},
    {"numpy", "num pie"},
    {"nvim", "neo vim"},
    {"oauth", "oh auth"},
    {"ollama", "oh llama"},
    {"openai", "open A I"},
    {"pipx", "pip X"},
    {"postgres", "post gress"},
    {"postgresql", "post gress Q L"},
    {"pycharm", "pie charm"},
    {"pylint", "pie lint"},
    {"pypi", "pie P I"},
    {"pyright", "pie right"},
    {"pytest", "pie test"},
    {"rabbitmq", "rabbit M Q"},
    {"regex", "redge ex"},
    {"rsync", "R sync"},
    {"rustc", "rust C"},
    {"rustfmt", "rust format"},
    {"scipy", "sigh pie"},
    {"sqlite", "S Q lite"},
    {"systemctl", "system control"},
    {"systemd", "system D"},
    {"tmux", "tee mux"},
    {"todo", "to do"},
    {"typescript", "type script"},
    {"ubuntu", "oo boon too"},
    {"vite", "veet"},
    {"vitest", "vee test"},
    {"vscode", "V S code"},
    {"vue", "view"},
    {"wasm", "waz um"},
    {"wget", "W get"},
    {"xcode", "X code"},
    {"yml", "yaml"},
};

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isUpper(c) || isLower(c); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Punctuation that may stand around a word and stays around what is said for it.
bool isWrapping(char c) {
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' ||
         c == '\'' || c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?';
}

// A said form that ends in a spelled letter ("A P I") takes "'s" for a plural.
bool endsSpelled(std::string_view said) {
  return !said.empty() && isUpper(said.back()) && (said.size() == 1 || said[said.size() - 2] == ' ');
}

struct Lookup {
  const OwnWords& own;
  bool builtIn;

  // How one word (in any letter case) is said; none when it is not in either table.
  std::optional<std::string> said(std::string_view word) const {
    const std::string key = quorl::platform::lowered(word);
    if (auto found = own.find(key); found != own.end()) return found->second;
    if (builtIn) {
      for (const Respelling& row : kRespellings) {
        if (row.written == key) return std::string(row.said);
      }
    }
    return std::nullopt;
  }

  // The same, for a plural or possessive of a word in the tables too: "APIs", "CLI's".
  std::optional<std::string> saidWithEnding(std::string_view word) const {
    if (auto whole = said(word)) return whole;
    if (word.size() > 3 && word.ends_with("'s")) {
      if (auto base = said(word.substr(0, word.size() - 2))) return *base + "'s";
    }
    if (word.size() > 2 && word.back() == 's') {
      if (auto base = said(word.substr(0, word.size() - 1)); base && endsSpelled(*base)) {
        return *base + "'s";
      }
    }
    return std::nullopt;
  }

  // A word with no blanks, "_" or "-" between letters: itself from the tables, else its
  // camelCase words and the parts between dots, each from the tables ("package.json" is
  // "package.jay son", "WebFetch" "Web Fetch"). None when it stays as written.
  std::optional<std::string> wordSaid(std::string_view word) const {
    if (auto whole = saidWithEnding(word)) return whole;
    std::string out;
    bool changed = false;
    std::size_t start = 0;
    auto part = [&](std::size_t end, std::string_view glue) {
      const std::string_view written = word.substr(start, end - start);
      if (auto found = saidWithEnding(written)) {
        out += *found;
        changed = true;
      } else {
        out += written;
      }
      out += glue;
      start = end + glue.size();
    };
    for (std::size_t i = 1; i < word.size(); ++i) {
      const char c = word[i];
      const char before = word[i - 1];
      if (c == '.' && i + 1 < word.size()) {
        part(i, ".");
        continue;
      }
      // A word starts at a capital after a small letter or a digit ("getUser"), or at the
      // last capital of a run that small letters follow ("APIServer"), but a final "s"
      // after capitals is a plural ("IDs").
      const bool afterSmall = isUpper(c) && (isLower(before) || isDigit(before)) && i > start;
      const bool endsRun = isUpper(c) && isUpper(before) && i + 1 < word.size() &&
                           isLower(word[i + 1]) && !(i + 2 == word.size() && word[i + 1] == 's');
      if (afterSmall || (endsRun && i > start)) {
        part(i, "");
        out += ' ';
        changed = true;
      }
    }
    if (!changed && start == 0) return std::nullopt;
    part(word.size(), "");
    return changed ? std::optional(out) : std::nullopt;
  }
};

// One word of the text between blanks and "_" (or "-" between letters), with the
// punctuation around it.
struct Piece {
  std::string lead = {};  // before the first piece of a blank-separated word
  std::string word = {};
  std::string tail = {};  // after the last one
  std::optional<std::string> said = {};
};

// The pieces of a blank-separated word.
void addPieces(std::string_view token, std::vector<Piece>& pieces) {
  std::size_t lead = 0;
  while (lead < token.size() && isWrapping(token[lead]) && token[lead] != '.') ++lead;
  std::size_t tail = token.size();
  while (tail > lead && isWrapping(token[tail - 1])) --tail;
  const std::string_view core = token.substr(lead, tail - lead);
  const std::size_t first = pieces.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= core.size(); ++i) {
    const bool split =
        i == core.size() || core[i] == '_' ||
        (core[i] == '-' && i > 0 && i + 1 < core.size() && isLetter(core[i - 1]) &&
         isLetter(core[i + 1]));
    if (!split) continue;
    if (i > start) pieces.push_back({.word = std::string(core.substr(start, i - start))});
    start = i + 1;
  }
  if (pieces.size() == first) {
    // Punctuation or underscores alone: as written.
    pieces.push_back({.word = std::string(token)});
    return;
  }
  pieces[first].lead = std::string(token.substr(0, lead));
  pieces.back().tail = std::string(token.substr(tail));
}

}  // namespace

std::string pronunciationKey(std::string_view written) {
  std::string key;
  for (char c : written) {
    if (isBlank(c) || c == '_' || c == '-') {
      if (!key.empty() && key.back() != ' ') key += ' ';
    } else {
      key += c;
    }
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return quorl::platform::lowered(key);
}

std::string pronounced(std::string_view text, const OwnWords& own, bool builtIn) {
  std::vector<Piece> pieces;
  for (std::size_t at = 0; at < text.size();) {
    if (isBlank(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !isBlank(text[end])) ++end;
    addPieces(text.substr(at, end - at), pieces);
    at = end;
  }
  const Lookup lookup{own, builtIn};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The user's phrases first, the longest first, over pieces with nothing between them.
    bool phrase = false;
    for (std::size_t count = std::min(kMaxPronouncedWords, pieces.size() - i); count >= 2 && !phrase;
         --count) {
      std::string key = quorl::platform::lowered(pieces[i].word);
      bool joined = true;
      for (std::size_t k = i + 1; k < i + count && joined; ++k) {
        joined = pieces[k - 1].tail.empty() && pieces[k].lead.empty();
        key += " " + quorl::platform::lowered(pieces[k].word);
      }
      if (auto found = own.find(key); joined && found != own.end()) {
        pieces[i].said = found->second;
        pieces[i].tail = pieces[i + count - 1].tail;
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i + 1),
                     pieces.begin() + static_cast<std::ptrdiff_t>(i + count));
        phrase = true;
      }
    }
    if (!phrase) pieces[i].said = lookup.wordSaid(pieces[i].word);
  }
  std::string out;
  for (const Piece& piece : pieces) {
    if (!out.empty()) out += ' ';
    out += piece.lead + piece.said.value_or(piece.word) + piece.tail;
  }
  return out;
}

}  // namespace quorlvox::sentences
