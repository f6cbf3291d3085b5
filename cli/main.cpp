// quilmo: the converter on the command line.
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/language.h"
#include "cli/options.h"
#include "cli/output.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "quilmo_version.h"

namespace quilmo {
namespace {

struct HelpPage {
  const char* command;
  const char* en;
  const char* ja;
};

const HelpPage kHelp[] = {
    {"",
     "usage: quilmo COMMAND [OPTIONS]\n"
     "\n"
     "Turns multi-track Standard MIDI Files into single-track, single-channel ones.\n"
     "\n"
     "commands:\n"
     "  convert INPUT OUTPUT   convert one file (\"-\": standard input / output)\n"
     "  batch FILE...          convert files as if dropped on the window, with\n"
     "                         generated output names; TopName is saved afterwards\n"
     "  settings               print every setting as the settings file holds it\n"
     "  dump FILE              list the events of a Standard MIDI File\n"
     "  roll INPUT OUTPUT.svg  draw the input and the converted song as piano rolls\n"
     "  help COMMAND           the options of one command (also COMMAND --help)\n"
     "\n"
     "  --version, -V          print the version\n"
     "  --help, -h             show this text\n"
     "\n"
     "exit status: 0 done, 1 a conversion failed, 2 usage error (nothing converted)\n"
     "See quilmo(1) and quilmo settings --describe.\n",
     "使い方: quilmo コマンド [オプション]\n"
     "\n"
     "複数トラックの MIDI ファイルを 1 トラック・1 チャンネルに変換します。\n"
     "\n"
     "コマンド:\n"
     "  convert 入力 出力      1 ファイルを変換 (\"-\" は標準入力 / 標準出力)\n"
     "  batch ファイル...      ウィンドウにドロップしたように出力名を作って変換し、\n"
     "                         最後に TopName を保存\n"
     "  settings               すべての設定を設定ファイルの書式で表示\n"
     "  dump ファイル          MIDI ファイルのイベント一覧\n"
     "  roll 入力 出力.svg     入力と変換後の曲をピアノロールの図に\n"
     "  help コマンド          コマンドのオプション (コマンド --help と同じ)\n"
     "\n"
     "  --version, -V          バージョンを表示\n"
     "  --help, -h             この説明を表示\n"
     "\n"
     "終了コード: 0 完了, 1 変換できなかった, 2 使い方の誤り (何も変換しない)\n"
     "quilmo(1) と quilmo settings --describe も参照。\n"},
    {"convert",
     "usage: quilmo convert INPUT OUTPUT [--yes | --no] [--set SECTION.KEY=VALUE]... [--ini PATH]\n"
     "\n"
     "Converts INPUT into OUTPUT. \"-\" as INPUT reads standard input, \"-\" as\n"
     "OUTPUT writes standard output (never asked about).\n"
     "\n"
     "  --yes, -y              replace an existing OUTPUT\n"
     "  --no, -n               keep an existing OUTPUT (the answer when standard\n"
     "                         input is not a terminal)\n"
     "  --set SECTION.KEY=VALUE\n"
     "                         change one setting after the settings file is read,\n"
     "                         e.g. --set ChgSet.Dif_tt=40 --set ChgSet.CH10=CHECKED;\n"
     "                         quilmo settings --describe lists them all\n"
     "  --ini PATH             this settings file instead of ./quilmo.ini\n"
     "  --report[=json]        after the conversion, print what it did as a table\n"
     "                         (or as JSON)\n"
     "  --report-json FILE     write that report as JSON into FILE\n",
     "使い方: quilmo convert 入力 出力 [--yes | --no] [--set セクション.キー=値]... [--ini パス]\n"
     "\n"
     "入力を出力に変換します。入力の \"-\" は標準入力、出力の \"-\" は標準出力\n"
     "(上書きの確認なし)。\n"
     "\n"
     "  --yes, -y              既存の出力を上書き\n"
     "  --no, -n               既存の出力を残す (標準入力が端末でないときの答え)\n"
     "  --set セクション.キー=値\n"
     "                         設定ファイルを読んだ後で設定を一つ変更\n"
     "                         例: --set ChgSet.Dif_tt=40 --set ChgSet.CH10=CHECKED\n"
     "                         一覧は quilmo settings --describe\n"
     "  --ini パス             ./quilmo.ini の代わりにこの設定ファイル\n"
     "  --report[=json]        変換後、変換の内容を表で (または JSON で) 表示\n"
     "  --report-json ファイル その内容を JSON でファイルに書く\n"},
    {"batch",
     "usage: quilmo batch FILE... [--yes | --no] [--jobs N] [--set ...]... [--ini PATH]\n"
     "\n"
     "Converts the files as if dropped on the window: in ascending order, into\n"
     "names made of TopName (prefix and running number), the file's name,\n"
     "SecName (extension) and OutDir (sub-directory); the next TopName is then\n"
     "written back into the settings file. One line per file as it ends.\n"
     "\n"
     "  --yes, -y / --no, -n   replace / keep existing outputs\n"
     "  --jobs N, -j N         convert N files at once (needs --yes or --no); names,\n"
     "                         numbers, messages and their order stay those of one\n"
     "  --set, --ini, --report, --report-json\n"
     "                         as for convert (a report per file, then the total)\n",
     "使い方: quilmo batch ファイル... [--yes | --no] [--jobs N] [--set ...]... [--ini パス]\n"
     "\n"
     "ウィンドウにドロップしたようにファイルを変換します: 昇順に、TopName (先頭\n"
     "文字と連番)、ファイル名、SecName (拡張子)、OutDir (サブディレクトリ) から\n"
     "出力名を作り、最後に次の TopName を設定ファイルに書き戻します。ファイル\n"
     "ごとに終わった時点で 1 行表示します。\n"
     "\n"
     "  --yes, -y / --no, -n   既存の出力を上書き / 残す\n"
     "  --jobs N, -j N         N ファイルを同時に変換 (--yes か --no が必要)。出力名、\n"
     "                         番号、メッセージとその順は 1 つずつの場合と同じ\n"
     "  --set, --ini, --report, --report-json\n"
     "                         convert と同じ (ファイルごとの内容と合計)\n"},
    {"settings",
     "usage: quilmo settings [--describe] [--set ...]... [--ini PATH]\n"
     "\n"
     "Prints every setting of this run in the settings file's own syntax.\n"
     "\n"
     "  --describe             every setting with its dialog label, default, range,\n"
     "                         unit and what it does\n"
     "  --set, --ini           as for convert\n",
     "使い方: quilmo settings [--describe] [--set ...]... [--ini パス]\n"
     "\n"
     "この実行のすべての設定を設定ファイルの書式で表示します。\n"
     "\n"
     "  --describe             各設定のダイアログの表示名、初期値、範囲、単位、働き\n"
     "  --set, --ini           convert と同じ\n"},
    {"dump",
     "usage: quilmo dump FILE [--csv | --json]\n"
     "\n"
     "Lists the events of a Standard MIDI File (\"-\": standard input) and says\n"
     "where a damaged file goes wrong.\n"
     "\n"
     "  --csv                  the layout of midicsv (csvmidi rebuilds the file)\n"
     "  --json                 one JSON document\n",
     "使い方: quilmo dump ファイル [--csv | --json]\n"
     "\n"
     "MIDI ファイル (\"-\" は標準入力) のイベントを一覧し、壊れたファイルはその\n"
     "場所を示します。\n"
     "\n"
     "  --csv                  midicsv の書式 (csvmidi で元のファイルに戻る)\n"
     "  --json                 JSON で出力\n"},
    {"roll",
     "usage: quilmo roll INPUT OUTPUT.svg [--from S] [--to S] [--png FILE] [--set ...]... [--ini "
     "PATH]\n"
     "\n"
     "Draws INPUT (above) and its conversion (below) as piano rolls on one time\n"
     "axis in seconds, folded strikes, early releases and cut notes marked.\n"
     "\n"
     "  --from S, --to S       only the seconds from S to S\n"
     "  --png FILE             the picture as PNG as well\n"
     "  --set, --ini           as for convert\n",
     "使い方: quilmo roll 入力 出力.svg [--from S] [--to S] [--png ファイル] [--set ...]... [--ini "
     "パス]\n"
     "\n"
     "入力 (上) と変換後 (下) を秒の時間軸をそろえたピアノロールに描き、まとめた打鍵、\n"
     "事前 OFF、切った音に印を付けます。\n"
     "\n"
     "  --from S, --to S       S 秒から S 秒までだけ\n"
     "  --png ファイル         PNG でも出力\n"
     "  --set, --ini           convert と同じ\n"},
};

int ShowHelp(const std::string& command) {
  for (const HelpPage& page : kHelp) {
    if (command == page.command) {
      PrintOut(Tr(page.en, page.ja));
      return kExitOk;
    }
  }
  return UsageError(Tr("unknown command ", "不明なコマンド: ") + command);
}

std::string Named(const std::string& path) {
  return path == "-" ? std::string(Tr("standard input", "標準入力")) : path;
}

// A conversion with "-" on either side: the bytes through ConvertBuffer.
int ConvertStream(const CliOptions& options, const Settings& settings, ConsolePrompt& prompt) {
  const std::string& in = options.operands[0];
  const std::string& out = options.operands[1];
  std::vector<uint8_t> input;
  std::string error;
  if (out != "-" && PathExists(out.c_str()) &&
      !prompt.AskYesNo(WithPath(kMsgOverwrite, out.c_str()).c_str())) {
    return kExitFailed;
  }
  if (!ReadInput(in, input, error)) {
    if (in == "-") {
      PrintErr(error + "\n");
    } else {
      prompt.ShowMessage(WithPath(kMsgInputOpen, in.c_str()).c_str());
    }
    return kExitFailed;
  }
  for (const std::string& line : HeaderWarnings(input.data(), input.size())) {
    PrintErr(Named(in) + ": " + line + "\n");
  }
  ConversionState state;
  std::vector<uint8_t> output;
  ConvertStatus status = ConvertBuffer(state, settings, input.data(), input.size(), output);
  switch (status) {
    case ConvertStatus::TooManyTracks:
      prompt.ShowMessage(kMsgTooManyTracks);
      return kExitFailed;
    case ConvertStatus::BadHeader:
    case ConvertStatus::BadChunk:
      prompt.ShowMessage(WithPath(kMsgNotSmf, Named(in).c_str()).c_str());
      return kExitFailed;
    case ConvertStatus::Ok:
    case ConvertStatus::Truncated:
      break;
  }
  if (out == "-") {
    if (!WriteStandardOutput(output.data(), output.size())) {
      PrintErr(Tr("quilmo: cannot write standard output\n", "quilmo: 標準出力に書けません\n"));
      return kExitFailed;
    }
  } else {
    // Written beside the output and renamed over it: an old file stays
    // whole until the new one is.
    OutputFile file;
    if (!file.Create(out.c_str())) {
      prompt.ShowMessage(WithPath(kMsgOutputOpen, out.c_str()).c_str());
      return kExitFailed;
    }
    if (!file.Write(output.data(), output.size()) || !file.Commit()) {
      file.Discard();
      prompt.ShowMessage(WithPath(kMsgOutputWrite, out.c_str()).c_str());
      return kExitFailed;
    }
  }
  if (status == ConvertStatus::Truncated) {
    prompt.ShowMessage(WithPath(kMsgTruncated, Named(in).c_str()).c_str());
  }
  return kExitOk;
}

}  // namespace

int UsageError(const std::string& text) {
  PrintErr("quilmo: " + text + Tr("\n(try quilmo --help)\n", "\n(quilmo --help を参照)\n"));
  return kExitUsage;
}

int RunCommandLine(int argc, char** argv);

int RunConvertCommand(const CliOptions& options) {
  if (options.operands.size() != 2) {
    return UsageError(Tr("convert needs INPUT and OUTPUT", "convert には入力と出力が必要です"));
  }
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  ConsolePrompt prompt(options.answer);
  const std::string& in = options.operands[0];
  const std::string& out = options.operands[1];
  if (in == "-" || out == "-") return ConvertStream(options, settings, prompt);
  if (!CheckReportPath(options.report, {in, out, iniPath}, error)) return UsageError(error);
  ConversionState state;
  // The warnings come from the job's own read of the header: one open.
  state.headerRead = [&](const uint8_t* head, size_t size) {
    for (const std::string& line : HeaderWarnings(head, size)) PrintErr(in + ": " + line + "\n");
  };
  FileReport report{in, out, false, {}};
  if (options.report.Wanted()) state.report = &report.report;
  int32_t result = ConvertFile(state, settings, in.c_str(), out.c_str(), prompt);
  report.converted = result == 0;
  if (options.report.Wanted() && !EmitReports(options.report, {report}, settings, false, prompt)) {
    return kExitFailed;
  }
  return result == 0 ? kExitOk : kExitFailed;
}

}  // namespace quilmo

int main(int argc, char** argv) {
  using namespace quilmo;
#ifdef SIGPIPE
  // A reader that goes away (quilmo batch ... | head) must not end a run
  // part way: writes to it fail with EPIPE instead, and the run goes on.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Before any thread starts: an interrupted run takes its temporary files
  // with it.
  RemoveTemporariesWhenInterrupted();
  try {
    std::vector<std::string> args = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    return RunCommandLine(static_cast<int>(args.size()), pointers.data());
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Memory ran out outside a job (a job reports it itself and goes on).
  WriteConsoleLine(kMsgNoMemory);
  return kExitFailed;
}

int quilmo::RunCommandLine(int argc, char** argv) {
  CliOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) return UsageError(error);
  if (options.version) {
    PrintOut("quilmo " QUILMO_VERSION_TEXT "\n");
    return kExitOk;
  }
  if (options.command == "help") {
    return ShowHelp(options.operands.empty() ? std::string() : options.operands[0]);
  }
  if (options.help) return ShowHelp(options.command);
  if (options.command == "convert") return RunConvertCommand(options);
  if (options.command == "batch") return RunBatchCommand(options);
  if (options.command == "settings") return RunSettingsCommand(options);
  if (options.command == "dump") return RunDumpCommand(options);
  if (options.command == "roll") return RunRollCommand(options);
  return UsageError(Tr("no command given", "コマンドがありません"));
}
