// Error codes of the script engine. The texts are strings of the language
// library; their "%s" takes the Error's text, which the engine leaves empty.
#pragma once

#include <cstdint>

enum ScriptErrorCode : int32_t {
    kErrBadCode = 667,            // unknown opcode, missing unit, foreign exception in a run
    kErrThrownValue = 668,        // "%s": a script threw something that is not an Error object
    kErrNameTooLong = 7000,       // "Variable identifier is too long %s"
    kErrInvalidArgument = 7001,   // "Invalid argument %s"
    kErrCannotCast = 7002,        // "Cannot cast type %s"
    kErrStack = 7004,             // "Stack error %s"
    kErrValueRequired = 7005,     // "Value required %s" (compiler)
    kErrOperationRequired = 7006, // "Operation required %s"
    kErrNotAssignable = 7007,     // "Value required %s" (assignment target)
    kErrMissingBracket = 7008,    // "Missing bracket %s"
    kErrInvalidSymbol = 7009,     // "Invalid symbol %s"
    kErrUnknownMethod = 7010,     // "Unknown method %s"
    kErrCommandRequires = 7011,   // "Command requires %s"
    kErrDivideByZero = 7013,      // "Divide by zero %s"
    kErrOpenParenthesis = 7014,   // "Open parenthisis required %s"
    kErrQuestionRequired = 7015,  // "Required? %s"
    kErrColonRequired = 7016,     // "Required : %s"
    kErrOpenComment = 7017,       // "End of comment is not found %s"
    kErrMisplacedElse = 7018,     // "Misplaced ELSE %s"
    kErrNotInLoop = 7019,         // "Command is valid only in the loop %s"
    kErrArgumentCount = 7020,     // "Wrong number of arguments %s"
    kErrNotFunction = 7021,       // "Call of non-function %s"
    kErrNoMemberName = 7022,
    kErrCloseBracket = 7024,
    kErrQuoteRequired = 7025,     // "Requires quote"
    kErrAbstractClass = 7026,     // "Cannot create object of abstract class"
    kErrCatchSyntax = 7027,
    kErrTryWithoutHandler = 7028,
    kErrRegex = 781,              // a regular expression that does not compile; text = the library's message
};
