// SPDX-License-Identifier: GPL-3.0-or-later
// Every message of the programs, in Japanese and in English. The Japanese
// are the program's own words; the English say the same to a reader who has
// not met the program before. {k} is the k-th argument; both texts of an id
// take the same arguments. A row for each id, in the order of the ids.
#include "messages/catalogue.h"

namespace msg {

// Holds the wording that a msg::Id and its arguments are turned into, one row per id with the
// Japanese text before the English. Placeholders are numbered, so the two languages may use them
// in different orders: KeyOutOfRange with the arguments wait, -1, 0, 10 puts the key first in
// Japanese, while the English begins "The value -1 of the key "wait"". Some limits are plain words
// in both texts, not arguments: FileTooLarge says 64 MiB, which is files::kMostSetupBytes (64 <<
// 20 bytes), so a change of that constant needs both texts edited by hand. The table is constexpr
// so that in_order() can read it during compilation.
constexpr std::array<CatalogueEntry, kIds> kCatalogue{{
    // numeric/
    {Id::InvalidOperation, "不正な浮動小数点数演算命令", "Invalid floating-point operation"},
    {Id::DivisionByZero, "0 による浮動小数点数除算", "Floating-point division by zero"},
    {Id::Overflow, "浮動小数点数のオーバーフロー", "Floating-point overflow"},
    {Id::SubstepTooSmall, "t = {0} で刻み幅が小さくなりすぎました", "At t = {0} the substep became too small"},
    {Id::TooManySubsteps, "t = {0} で 1 ステップの刻みの数が 100000 を超えました",
     "At t = {0} one step needed more than 100000 substeps"},
    {Id::ToleranceNotPositive, "許容誤差は正の数でなければなりません", "The tolerance must be a positive number"},

    // simulation/
    {Id::DurationNotValid, "時間 {0} は 0 以上の有限の数です", "{0} must be a finite number, 0 or more"},
    {Id::StepNotPositive, "刻み幅 step が正ではないので時間を進められません",
     "The step is not positive, so the time cannot advance"},
    {Id::DurationTooLong, "時間 {0} が長すぎます: 刻みの数は {1} までです",
     "{0} is too long: it may take at most {1} steps"},
    {Id::StoppedAtStep, "時刻 {0} からの刻みで止まりました", "Stopped at the step from time {0}"},
    {Id::SmallerStepAdvice,
     "刻み幅を小さくするか、適応型の積分法 (Dormand-Prince 5(4) か Fehlberg 7(8)) を選べば先へ進めます",
     "With a smaller step or an adaptive integrator (Dormand-Prince 5(4) or Fehlberg 7(8)) the motion goes on"},
    {Id::TwinStoppedAtStep, "双子は時刻 {0} からの刻みで止まりました", "The twin stopped at the step from time {0}"},
    {Id::NotEnoughMemory, "メモリが足りません", "Not enough memory"},
    {Id::TwinDifferenceVanished, "二つの状態の差が丸めで 0 になりました",
     "The difference of the two states rounded to 0"},
    {Id::TwinDifferenceNotFinite, "二つの状態の差が有限の数ではありません",
     "The difference of the two states is not a finite number"},
    // models/
    {Id::NoRestNoGravity, "重力が 0 なので安定な静止状態がありません",
     "There is no stable rest: gravity is 0"},
    {Id::NoRestFlatPotential, "振り子 {0} の位置エネルギーが角度によらないので安定な静止状態がありません",
     "There is no stable rest: the potential energy of pendulum {0} does not depend on its angle"},
    {Id::NoRestMassNotPositive, "振り子 {0} で質量行列が正定値でないので安定な静止状態がありません",
     "There is no stable rest: the mass matrix is not positive definite at pendulum {0}"},
    {Id::NoStableRest, "安定な静止状態がありません", "There is no stable rest"},
    {Id::TooManyForModes, "振り子の数 {0} が固有振動を求められる数 {1} を超えています",
     "{0} pendulums are more than the {1} whose normal modes can be found"},
    {Id::TooManyForAllShapes, "振り子の数 {0} が固有振動の形を一度に求められる数 {1} を超えています",
     "{0} pendulums are more than the {1} whose mode shapes can be found all at once"},
    {Id::FixedStepUnstable, "刻み {0} は静止の近くで不安定です (安定な刻みは {1} 以下)",
     "The step {0} is unstable near rest (a stable step is at most {1})"},

    // files/: the JSON reader
    {Id::DocumentEmpty, "文書が空です", "The document is empty"},
    {Id::TopNotAnObject, "最上位が JSON のオブジェクトではありません", "The top level is not a JSON object"},
    {Id::KeyStringMissing, "キーの文字列がありません", "A key in double quotes is missing"},
    {Id::KeyGivenTwice, "キー \"{0}\" が二度あります", "The key \"{0}\" is given twice"},
    {Id::TextAfterDocument, "文書の後に余分な文字があります", "There is more text after the document"},
    {Id::DocumentEndsEarly, "文書が途中で終わっています", "The document ends too early"},
    {Id::CharacterInsteadOf, "'{0}' があるべき所に別の文字があります",
     "Another character stands where '{0}' should be"},
    {Id::NestingTooDeep, "入れ子が深すぎます", "The nesting is too deep"},
    {Id::CharacterInsteadOfValue, "値があるべき所に別の文字があります",
     "Another character stands where a value should be"},
    {Id::NumberMalformed, "数の書き方が正しくありません", "A number is not written correctly"},
    {Id::EscapeNeedsFourHexDigits, "文字列の \\u の後に 16 進数 4 桁がありません",
     "A \\u in a string is not followed by 4 hexadecimal digits"},
    {Id::NotUtf8, "UTF-8 ではありません", "The text is not UTF-8"},
    {Id::StringNotClosed, "文字列が閉じていません", "A string is not closed"},
    {Id::ControlCharacterInString, "文字列に制御文字があります", "A string holds a control character"},
    {Id::UnpairedSurrogate, "文字列に対のないサロゲートがあります", "A string holds an unpaired surrogate"},
    {Id::EscapeMalformed, "文字列のエスケープが正しくありません", "A string holds an escape that is not valid"},

    // files/: setups and CSV
    {Id::TheSetup, "設定", "Setup"},
    {Id::CannotOpen, "'{0}' を開けません", "Cannot open '{0}'"},
    {Id::CannotSave, "'{0}' に保存できません", "Cannot save to '{0}'"},
    {Id::CannotWrite, "'{0}' に書き込めません", "Cannot write to '{0}'"},
    {Id::LineAndColumn, "{0} 行 {1} 桁目", "Line {0}, column {1}"},
    {Id::FileTooLarge, "ファイルが 64 MiB を超えています", "The file is larger than 64 MiB"},
    {Id::PendulumsOfPage, "ページ \"{0}\" の振り子の数は {1} です", "The page \"{0}\" has {1} pendulums"},
    {Id::KeyMissing, "キー \"{0}\" がありません", "The key \"{0}\" is missing"},
    {Id::KeyNotString, "キー \"{0}\" の値が文字列ではありません", "The value of the key \"{0}\" is not a string"},
    {Id::KeyNotNumber, "キー \"{0}\" の値が数ではありません", "The value of the key \"{0}\" is not a number"},
    {Id::KeyBeyondDouble, "キー \"{0}\" の値が double の範囲にありません",
     "The value of the key \"{0}\" is beyond the range of a double"},
    {Id::KeyNotInteger, "キー \"{0}\" の値が整数ではありません", "The value of the key \"{0}\" is not an integer"},
    {Id::KeyTooLarge, "キー \"{0}\" の値が大きすぎます", "The value of the key \"{0}\" is too large"},
    {Id::KeyNotArray, "キー \"{0}\" の値が配列ではありません", "The value of the key \"{0}\" is not an array"},
    {Id::KeyNotFinite, "キー \"{0}\" の値が有限の数ではありません",
     "The value of the key \"{0}\" is not a finite number"},
    {Id::KeyOutOfRange, "キー \"{0}\" の値 {1} が {2} から {3} までの範囲にありません",
     "The value {1} of the key \"{0}\" is not in the range {2} to {3}"},
    {Id::KeyEntryNotNumber, "キー \"{0}\" の {1} 番目の値が数ではありません",
     "Value number {1} of the key \"{0}\" is not a number"},
    {Id::KeyEntryBeyondDouble, "キー \"{0}\" の {1} 番目の値が double の範囲にありません",
     "Value number {1} of the key \"{0}\" is beyond the range of a double"},
    {Id::KeyEntryNotFinite, "キー \"{0}\" の {1} 番目の値が有限の数ではありません",
     "Value number {1} of the key \"{0}\" is not a finite number"},
    {Id::KeyArrayLength, "キー \"{0}\" の配列の長さが {1} ではありません ({2} です)",
     "The array of the key \"{0}\" does not hold {1} numbers (it holds {2})"},
    {Id::KeyLength, "キー \"{0}\" の長さが {1} ではありません", "The key \"{0}\" does not hold {1} numbers"},
    {Id::KeyUnknown, "キー \"{0}\" は不明です", "The key \"{0}\" is not known"},
    {Id::KeyNotFormat, "キー \"{0}\" の値が \"{1}\" ではありません", "The value of the key \"{0}\" is not \"{1}\""},
    {Id::KeyVersionUnreadable, "キー \"{0}\" の値 {1} は読めません (読めるのは {2})",
     "The value {1} of the key \"{0}\" cannot be read (only {2} can)"},
    {Id::KeyNotPage, "キー \"{0}\" の値がページの名前 ({1}) ではありません",
     "The value of the key \"{0}\" is not the name of a page ({1})"},
    {Id::KeyNotForm, "キー \"{0}\" の値が \"lagrange\" でも \"hamilton\" でもありません",
     "The value of the key \"{0}\" is neither \"lagrange\" nor \"hamilton\""},
    {Id::KeyNotIntegrator, "キー \"{0}\" の値が \"rk4\" でも \"dopri5\" でも \"rkf78\" でもありません",
     "The value of the key \"{0}\" is none of \"rk4\", \"dopri5\" and \"rkf78\""},
    {Id::KeyToleranceOutOfRange, "キー \"{0}\" の値が 0 より大きく 1 以下ではありません",
     "The value of the key \"{0}\" is not above 0 and at most 1"},
    {Id::KeyTimeNotFinite, "キー \"{0}\" の t0 + count × step が有限の数ではありません",
     "For the key \"{0}\", t0 + count × step is not a finite number"},
    {Id::KeyTimeDisagrees, "キー \"{0}\" の値が t0 + count × step ({1}) と一致しません",
     "The value of the key \"{0}\" is not t0 + count × step ({1})"},

    // shell/
    {Id::NotAReal, "'{0}' は浮動小数点数ではありません", "'{0}' is not a number"},
    {Id::NotAnInteger, "'{0}' は整数ではありません", "'{0}' is not an integer"},
    {Id::NotInRange, "'{0}' は {1} から {2} までの範囲にありません", "'{0}' is not in the range {1} to {2}"},
    {Id::NotAboveZeroAtMost, "{0} は 0 より大きく {1} 以下の数ではありません",
     "{0} is not a number above 0 and at most {1}"},
    {Id::NoMemoryForPendulums, "{0} 個の振り子に足りるメモリがありません",
     "There is not enough memory for {0} pendulums"},
    {Id::NoMemoryForTwin, "双子の {0} 個の振り子に足りるメモリがありません",
     "There is not enough memory for the twin's {0} pendulums"},
    {Id::CannotDraw, "図を描けません", "Cannot draw the figure"},
    {Id::OutOfMemory, "Out of memory", "Out of memory"},

    // views/ and app/
    {Id::NotAPictureFile, "'{0}' は PNG, SVG, PDF のどれでもありません", "'{0}' is not a PNG, SVG or PDF file"},
    {Id::CannotWritePng, "PNG を書けません", "Cannot write the PNG image"},
    {Id::UseHelp, "'{0} --help' で使い方を表示します", "'{0} --help' shows how to use it"},
    {Id::NotAPageListed, "'{0}' はページの名前ではありません ({1})", "'{0}' is not the name of a page ({1})"},
    {Id::ExtraArgument, "余分な引数 '{0}' があります", "There is an extra argument '{0}'"},
    {Id::CommandLineWrong, "コマンドラインが正しくありません ({0})", "The command line is wrong ({0})"},
    {Id::NotALanguage, "'{0}' は言語の名前 (ja, en) ではありません", "'{0}' is not the name of a language (ja, en)"},
    {Id::CannotExport, "'{0}' に書き出せません", "Cannot export to '{0}'"},
    {Id::ExportStillRunning, "'{0}' への書き出しがまだ終わっていません",
     "the export to '{0}' has not finished yet"},
    {Id::ExportHeldSinceCacheFailed,
     "'{0}' には t = {1} から t = {2} までを書きました: それより前の {3} サンプルはキャッシュフォルダに書けなかったため残っていません",
     "'{0}' holds t = {1} to t = {2}: the {3} samples before it are gone, as the cache folder could not be written"},
    {Id::ExportHeldSinceBound,
     "'{0}' には t = {1} から t = {2} までを書きました: それより前の {3} サンプルは履歴の上限を超えたため残っていません",
     "'{0}' holds t = {1} to t = {2}: the {3} samples before it are gone, as the history reached its bound"},

    // runner/
    {Id::NotAPage, "'{0}' はページの名前 ({1}) ではありません", "'{0}' is not the name of a page ({1})"},
    {Id::CannotWriteOutput, "'標準出力' に書き込めません", "Cannot write to standard output"},
    {Id::CannotOpenOutput, "標準出力に書き込めません", "Cannot write to standard output"},
    {Id::CannotWriteErrorOutput, "'標準エラー出力' に書き込めません", "Cannot write to standard error"},
    {Id::DefaultTakesNoSetup, "--default にセットアップのファイルは要りません", "--default takes no setup file"},
    {Id::GiveOneSetup, "セットアップのファイルを一つ与えてください (--help)", "Give one setup file (--help)"},
    {Id::DurationMissing, "--duration がありません", "--duration is missing"},
    {Id::NotFinite, "{0} は有限の数ではありません", "{0} is not a finite number"},
    {Id::NotAnIntegerFromTo, "{0} は {1} から {2} までの整数ではありません", "{0} is not an integer from {1} to {2}"},
    {Id::NotANumberFromTo, "{0} は {1} から {2} までの数ではありません", "{0} is not a number from {1} to {2}"},
    {Id::TwinOptionsWithoutLyapunov, "--delta と --renormalise は --lyapunov と共に与えてください",
     "Give --delta and --renormalise only together with --lyapunov"},
    {Id::ModeNeedsAmplitude, "--mode と --amplitude は共に与えてください", "--mode and --amplitude go together"},
    {Id::NotAnIntegrator, "{0} は rk4, dopri5, rkf78 のどれでもありません", "{0} is none of rk4, dopri5, rkf78"},
    {Id::NoMemoryForRun, "振り子 {0} 個の分のメモリがありません", "There is not enough memory for {0} pendulums"},

    // python/
    {Id::NotNumbers, "数の列ではありません", "Not a sequence of numbers"},
    {Id::NotOneDimensional, "数の一次元の列ではありません", "Not a one-dimensional sequence of numbers"},
    {Id::NotJsonValue, "JSON にできない値です: {0}", "A value that JSON cannot hold: {0}"},
    {Id::TheDictionary, "辞書", "dict"},
    {Id::TheText, "文字列", "text"},
    {Id::TheRun, "実行", "run"},
    {Id::ThePoincareSection, "ポアンカレ断面", "Poincaré section"},
    {Id::ArraysTooLarge, "{0}の配列が 2 GiB を超えます ({1} 行、振り子 {2} 個)",
     "The arrays of the {0} exceed 2 GiB ({1} rows, {2} pendulums)"},
    {Id::SectionTooLarge, "ポアンカレ断面の配列が 2 GiB を超えます (周波数 {0})",
     "The arrays of the Poincaré section exceed 2 GiB (frequency {0})"},
    {Id::SimulationBusy,
     "この Simulation はほかのスレッドが使っています (一つの Simulation は一つのスレッドで使ってください)",
     "Another thread is using this Simulation (use one Simulation from one thread at a time)"},
    {Id::StepCount, "刻みの数 k {0}", "The number of steps k = {0}"},
    {Id::FrequencyNotValid, "周波数 frequency は正の有限の数です", "The frequency must be a positive finite number"},
    {Id::NoOmegaInHamilton, "Hamilton の形の実行に omega はありません (p です)",
     "A run in Hamilton's form has no omega (it has p)"},
    {Id::NoPInLagrange, "Lagrange の形の実行に p はありません (omega です)",
     "A run in Lagrange's form has no p (it has omega)"},
}};

namespace {

// Every row stands at its id's place: an id added without its row, or rows
// out of order, does not compile.
constexpr bool in_order() {
    // Compares the number behind each row's id with the row's index and stops at the first
    // mismatch. With the first two rows swapped, slot 0 holds the id numbered 1 and the check
    // fails at i = 0; with the row of id 5 left out, the later rows move up, slot 5 holds id 6 and
    // it fails at i = 5. The loop is needed because std::array accepts fewer initialisers than its
    // size, so a forgotten row is no error by itself, whereas a row too many is refused by the
    // array's own declaration. It also requires the ids to be numbered from 0 without gaps.
    for (std::size_t i = 0; i < kIds; ++i)
        if (static_cast<std::size_t>(kCatalogue[i].id) != i) return false;
    // Reached only when kCatalogue[i].id equals i for every slot, which also rules out an id with
    // two rows, since one number cannot equal two indexes. A row can then be found by using the
    // id's number as the index, without a search. The texts themselves are not looked at: a
    // placeholder present in one language but missing in the other, or two texts that say
    // different things, still gives true, so those have to be compared by eye when a row is
    // edited.
    return true;
}
// The check runs in the compiler and costs nothing when the program runs; it works only while both
// the table and in_order() stay constexpr. A new id therefore needs its row added at the same
// position as in the enumeration, not simply at the end of the table or of its group. Moving an id
// within the enumeration means moving its row too, and the build stops with this text until both
// agree.
static_assert(in_order(), "the catalogue needs one row per id, in the order of the ids");

}  // namespace

}  // namespace msg
