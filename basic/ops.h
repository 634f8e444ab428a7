// The machine's operations, each followed in the code by its operands (in
// the comments). L: a slot of the frame; G: a module variable; A: either,
// as a slot (>= 0) or -1 - the module variable; I, D, S, O: the value's
// field (Integers and Booleans share I).
// clang-format off
BASIC_OP(PushI)      // value
BASIC_OP(PushD)      // index in doubles
BASIC_OP(PushS)      // index in strings
BASIC_OP(PushNothing)
BASIC_OP(LoadLI) BASIC_OP(LoadLD) BASIC_OP(LoadLS) BASIC_OP(LoadLO)  // slot
BASIC_OP(LoadGI) BASIC_OP(LoadGD) BASIC_OP(LoadGS) BASIC_OP(LoadGO)  // global
BASIC_OP(StoreLI) BASIC_OP(StoreLD) BASIC_OP(StoreLS)                // slot
BASIC_OP(StoreGI) BASIC_OP(StoreGD) BASIC_OP(StoreGS)                // global
BASIC_OP(StoreLO) BASIC_OP(StoreGO)        // slot: locks the value stored, unlocks the old one
BASIC_OP(StoreLOwn) BASIC_OP(StoreGOwn)    // slot: the value's reference passes to the slot
BASIC_OP(Keep)       // slot: an owned result kept in a temporary slot, left on the stack
BASIC_OP(LockArg)    // depth: locks the object that many slots down
BASIC_OP(Pop)
BASIC_OP(PopOwn)     // drops an owned object
BASIC_OP(DimArray)   // A, type, dimensions: the upper bounds are on the stack
BASIC_OP(ElementI) BASIC_OP(ElementD) BASIC_OP(ElementS) BASIC_OP(ElementO)  // A, dimensions
BASIC_OP(SetElementI) BASIC_OP(SetElementD) BASIC_OP(SetElementS)            // A, dimensions
BASIC_OP(SetElementO) BASIC_OP(SetElementOwn)                                // A, dimensions
BASIC_OP(AddI) BASIC_OP(SubI) BASIC_OP(MulI) BASIC_OP(IDivI) BASIC_OP(ModI) BASIC_OP(NegI)
BASIC_OP(AddD) BASIC_OP(SubD) BASIC_OP(MulD) BASIC_OP(DivD) BASIC_OP(NegD)
BASIC_OP(ToDouble)
BASIC_OP(Concat)
BASIC_OP(EqI) BASIC_OP(NeI) BASIC_OP(LtI) BASIC_OP(LeI) BASIC_OP(GtI) BASIC_OP(GeI)
BASIC_OP(EqD) BASIC_OP(NeD) BASIC_OP(LtD) BASIC_OP(LeD) BASIC_OP(GtD) BASIC_OP(GeD)
BASIC_OP(EqS) BASIC_OP(NeS) BASIC_OP(LtS) BASIC_OP(LeS) BASIC_OP(GtS) BASIC_OP(GeS)
BASIC_OP(EqO) BASIC_OP(NeO)
BASIC_OP(AndI) BASIC_OP(OrI) BASIC_OP(XorI) BASIC_OP(NotI) BASIC_OP(NotB)
BASIC_OP(Jump)       // target
BASIC_OP(JumpBack)   // target: a jump back, counted against the budget
BASIC_OP(JumpFalse)  // target
BASIC_OP(JumpTrue)   // target
BASIC_OP(ForEnterI)  // A, limit slot, step slot, target: jumps when the loop runs no pass
BASIC_OP(ForNextI)   // A, limit slot, step slot, target: steps, jumps back while it runs
BASIC_OP(ForEnterD) BASIC_OP(ForNextD)
BASIC_OP(CallFunction)  // function, arguments
BASIC_OP(Return)     // a Sub's end
BASIC_OP(ReturnValue)  // a Function's end: its result slot becomes the caller's value
// The host's calls take the script's line, for the host's own messages.
BASIC_OP(GetProperty)  // index in properties, line
BASIC_OP(SetProperty)  // index in properties, line
BASIC_OP(CallMethod)   // index in methods, arguments, line
BASIC_OP(HostOp)       // HostMember
BASIC_OP(NewPicture) BASIC_OP(LoadPicture) BASIC_OP(NewSprite)
BASIC_OP(AbsI) BASIC_OP(AbsD) BASIC_OP(MinI) BASIC_OP(MaxI) BASIC_OP(MinD) BASIC_OP(MaxD)
BASIC_OP(Sqr) BASIC_OP(Sin) BASIC_OP(Cos) BASIC_OP(Floor) BASIC_OP(Round) BASIC_OP(CInt)
BASIC_OP(Rnd) BASIC_OP(Randomize) BASIC_OP(TickCount)
BASIC_OP(Player) BASIC_OP(HoldKey)
BASIC_OP(TextWidth) BASIC_OP(TextHeight) BASIC_OP(TextAscent)
BASIC_OP(Len) BASIC_OP(Mid2) BASIC_OP(Mid3) BASIC_OP(Chr) BASIC_OP(Rgb)
BASIC_OP(StrI) BASIC_OP(StrD) BASIC_OP(StrB) BASIC_OP(ValS)
BASIC_OP(Print)      // writes the String on the stack as a line
                                                 // clang-format on
