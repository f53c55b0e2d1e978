// The syntax tree of the script language, as the parser builds it and the code generator
// walks it. Nodes keep the position of their first token for error messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics.h"

namespace tpxscript {

struct Expr {
  enum class Kind {
    Int,     // intValue (already negated when the source wrote -literal)
    Float,   // text: the literal's spelling, negative sign included
    String,  // bytes: cp932, no terminator
    True,
    False,
    Name,    // text
    Index,   // text[args[0]]
    Call,    // text(args...)
    AddrOf,  // &text
    Unary,   // text ("-" or "!") args[0]
    Binary,  // args[0] text args[1]
    BitTest  // bit(args[0], args[1])
  };
  Kind kind = Kind::Int;
  SourcePos pos;
  int64_t intValue = 0;
  std::string text;
  std::string bytes;
  std::vector<std::unique_ptr<Expr>> args;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt {
  enum class Kind { Block, Var, Assign, AssignIndex, If, While, For, Break, Continue, Return, Expression };
  Kind kind = Kind::Block;
  SourcePos pos;
  std::string name;  // Var, Assign, AssignIndex: the variable
  std::string op;    // Assign, AssignIndex: "=", "+=", "-=", "*=", "/=", "%="
  ExprPtr index;     // AssignIndex: the key
  ExprPtr value;     // Var (may be empty), Assign, AssignIndex, Return (may be empty), Expression; If/While/For: condition
  std::vector<std::unique_ptr<Stmt>> body;  // Block
  std::unique_ptr<Stmt> then, otherwise;    // If; While/For: then = body; For: init in body[0], step in body[1] (may be empty)
};
using StmtPtr = std::unique_ptr<Stmt>;

struct Param {
  std::string name;
  SourcePos pos;
};

struct Function {
  std::string name;
  SourcePos pos;
  std::vector<Param> params;
  StmtPtr body;
  bool exported = false;
};

struct Global {
  std::string name;
  SourcePos pos;
  ExprPtr init;  // may be empty
};

struct SystemName {
  std::string name;
  SourcePos pos;
  int64_t index = 0;
};

struct Constant {
  std::string name;
  SourcePos pos;
  ExprPtr value;
};

struct Module {
  std::string title;     // cp932
  bool haveTitle = false;
  int screen = 0;        // 0 = 640 × 480, 1 = 800 × 600
  int systemVariables = 17;
  SourcePos systemVariablesPos;
  SourcePos start;       // where the first file begins
  std::vector<Global> globals;
  std::vector<SystemName> systemNames;
  std::vector<Constant> constants;
  std::vector<Function> functions;
};

}  // namespace tpxscript
