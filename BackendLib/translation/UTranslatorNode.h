#pragma once

#include "translation/UTranslator.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace DudizezAzevoz {

class TLineStreamReader;
class TProcess;
class TProcessStreamWriter;
class TTempDir;

// The request line a translation process gets for one text, CR LF included:
// {"key":<key>,"variables":<the variables as a JSON object of strings>}.
std::string TranslationRequestLine(const std::string& key, const TTranslationVariables& variables);

// Translates the texts of an application into one language through a node.js translation process that
// the node starts with the language's locale file and keeps running: one request line, one reply line.
// Texts without variables are answered once and then from a cache. One call at a time.
class TTranslatorNode : public TTranslator {
 public:
  static constexpr int DefaultReplyTimeoutMs = 30000;

  // The locale text is the language's locale file as the application holds it (empty when it has none).
  // Starts the installation's "main.bundle.js", or the given script; throws "Failed to start process"
  // when it does not start within 30 s. A reply is awaited at most replyTimeoutMs.
  TTranslatorNode(std::string language, const std::string& localeText, int replyTimeoutMs = DefaultReplyTimeoutMs,
                  const std::string& script = {});
  // Kills the process; one that is still there after 5 s is logged and left.
  ~TTranslatorNode() override;
  TTranslatorNode(const TTranslatorNode&) = delete;
  TTranslatorNode& operator=(const TTranslatorNode&) = delete;

  std::string Language() const override { return FLanguage; }
  // An empty key gives the empty text without asking the process. Throws "Failed to translate: " and
  // the process's reason when it cannot translate, the JSON reader's error for a reply that is no JSON
  // object (also when the process has ended), and "Failed to translate: no reply from the translation
  // process." when no reply came in time (the process is then killed).
  std::string Translate(const std::string& key, const TTranslationVariables& variables) override;
  // False once the process has ended or was killed: every call not answered from the cache fails.
  bool Running() const;

 private:
  void StopProcess();

  std::string FLanguage;
  int FReplyTimeoutMs;
  std::unique_ptr<TTempDir> FTempDir;
  std::unique_ptr<TProcess> FProcess;
  std::unique_ptr<TLineStreamReader> FLineReader;
  std::unique_ptr<TProcessStreamWriter> FWriter;
  // The deadline of the reply being awaited, which the reader below the line reader keeps.
  long long FDeadline = 0;
  std::unordered_map<std::string, std::string> FCache;
};

}  // namespace DudizezAzevoz
