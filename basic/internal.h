// What the parts of the interpreter share: source positions and messages,
// tokens, the syntax tree the parser builds, the resolved program the
// compiler makes of it and the machine that runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace basic {

enum class Type : uint8_t {
  Error,  // an expression already reported: no further message about it
  Void,
  Integer,
  Double,
  Boolean,
  String,
  Nothing,  // the literal, which every object type takes
  Picture,
  Graphics,
  Sprite,
  SpriteSurface,
};
inline bool IsObject(Type t) { return t >= Type::Nothing; }
const char* TypeName(Type t);
// The type a name in "As Name" or in a registered declaration stands for;
// Error when none.
Type TypeNamed(const std::string& name);

struct Location {
  int line = 0, column = 0;
};

// Load-time messages, each with the line it points into.
class Diagnostics {
 public:
  Diagnostics(const std::string& file, const std::string& source);
  void Error(Location at, const std::string& message);
  int Count() const { return count_; }
  bool Full() const { return count_ >= kMost; }
  const std::string& Text() const { return text_; }
  const std::string& File() const { return file_; }

 private:
  static constexpr int kMost = 50;
  std::string file_, text_;
  std::vector<std::string> lines_;
  int count_ = 0;
};

// The closest of the candidates to name (any case), or empty when none is
// close enough to suggest.
std::string Closest(const std::string& name, const std::vector<std::string>& candidates);
std::string Lower(const std::string& text);

// Tokens.
enum class Tok : uint8_t { End, Newline, Name, Integer, Double, String, Symbol };
struct Token {
  Tok kind = Tok::End;
  std::string text;   // as written; a string's contents; a symbol's characters
  std::string lower;  // a name in lower case
  int32_t integer = 0;
  double number = 0;
  Location at;
};
std::vector<Token> Lex(const std::string& source, Diagnostics& diagnostics);

// The syntax tree.
enum class E : uint8_t {
  Integer,
  Double,
  String,
  Boolean,
  Nothing,
  Name,    // name
  Member,  // left.name
  Apply,   // left(args): a call or an array element
  Unary,   // op left
  Binary,  // left op right
  New,     // New name(args)
};
struct Expr {
  E kind;
  Location at;
  std::string name, text;  // a name in lower case and as written; an operator
  int32_t integer = 0;
  double number = 0;
  Expr* left = nullptr;
  Expr* right = nullptr;
  std::vector<Expr*> args;
};

enum class S : uint8_t { Dim, Const, Assign, Call, If, Select, For, While, Do, Exit, Return };
struct Stmt;
using Block = std::vector<Stmt*>;
struct CaseClause {
  Location at;
  std::vector<std::pair<Expr*, Expr*>> items;  // a value, or a range low To high
  bool isElse = false;
  Block body;
};
struct Stmt {
  S kind;
  Location at;
  // Dim and Const: the name, its type, the bounds of an array, the value.
  std::string name, text;
  Type type = Type::Void;
  Location typeAt;
  bool isArray = false;
  Expr* target = nullptr;         // Assign, Call; For: the variable
  Expr* value = nullptr;          // Dim, Const, Assign, Return; Select's selector; For's start
  Expr* limit = nullptr;          // For
  Expr* step = nullptr;           // For
  std::vector<Expr*> conditions;  // If, While, Do (none or one)
  std::vector<Block> blocks;      // If: one per condition, then Else; others: the body
  std::vector<Expr*> bounds;
  std::vector<CaseClause> cases;
  bool conditionFirst = false, until = false;  // Do
};
struct Param {
  std::string name, text;
  Location at;
  Type type = Type::Integer;
};
struct Proc {
  std::string name, text;
  Location at;
  bool isFunction = false;
  Type result = Type::Void;
  std::vector<Param> params;
  Block body;
};
struct ControlDecl {
  std::string name, text, className;
  Location at, classAt;
  std::vector<Expr*> bounds;  // left, top, width, height
};
struct WindowDecl {
  bool present = false;
  std::string name, text;
  Location at;
  Expr* width = nullptr;
  Expr* height = nullptr;
  std::vector<ControlDecl> controls;
};
struct Module {
  Block globals;  // Dim and Const of the module
  std::vector<Proc*> procs;
  WindowDecl window;
  // Every node, owned here.
  std::vector<std::unique_ptr<Expr>> exprs;
  std::vector<std::unique_ptr<Stmt>> stmts;
  std::vector<std::unique_ptr<Proc>> procStore;
};
void Parse(const std::vector<Token>& tokens, Module& module, Diagnostics& diagnostics);

// The resolved program: a flat code of typed operations with their operands.
enum Op : int32_t {
#define BASIC_OP(name) name,
#include "basic/ops.h"
#undef BASIC_OP
};

// What a slot holds that must be let go when its frame or the module ends.
enum class Hold : uint8_t { None, Object, Array };

struct Function {
  std::string name;  // as written, for the chain of calls in run-time errors
  int entry = 0;
  int params = 0;
  int frame = 0;  // slots: the parameters, then the locals and temporaries
  Type result = Type::Void;
  int resultSlot = -1;
  std::vector<Type> paramTypes;
  std::vector<bool> paramOwns;  // the parameter holds a reference of its own
  std::vector<Type> slotTypes;  // of every slot of the frame
  std::vector<Hold> slotHolds;
};

// Built-in members of the host's own classes.
enum HostMember : int32_t {
  PictureWidth,
  PictureHeight,
  PictureGraphics,
  GraphicsForeColorGet,
  GraphicsForeColorSet,
  GraphicsTextSizeGet,
  GraphicsTextSizeSet,
  GraphicsStringWidth,
  GraphicsTextHeight,
  GraphicsTextAscent,
  GraphicsFillRect,
  GraphicsDrawPicture,
  GraphicsDrawString,
  GraphicsPixelGet,
  GraphicsPixelSet,
};

struct ControlInfo {
  std::string name, className;
  int32_t bounds[4] = {0, 0, 0, 0};
  int global = -1;
};
struct HandlerInfo {
  int control = -1;  // in controls
  std::string event;
  int function = -1;
};

struct Program {
  std::string file, folder;  // the script's name in messages, and the folder of its files
  std::vector<int32_t> code;
  std::vector<std::pair<int, int>> lines;  // (first pc, line), ascending
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<host::Property> properties;
  std::vector<host::Method> methods;
  std::vector<Type> methodParams;  // of each method, in order, from the declaration
  std::vector<int> methodFirstParam;
  std::vector<Function> functions;
  std::vector<Type> globalTypes;
  std::vector<Hold> globalHolds;
  int moduleInit = -1;  // the function that gives module variables their values
  int mainOpen = -1;
  int summary = -1;
  std::string windowName;
  int32_t windowWidth = 0, windowHeight = 0;
  bool hasWindow = false;
  std::vector<ControlInfo> controls;
  std::vector<HandlerInfo> handlers;
  int LineAt(int pc) const;
};
std::unique_ptr<Program> Compile(const Module& module, Diagnostics& diagnostics);

}  // namespace basic
