' Steering with the keyboard: the arrow keys drive a tank through KeyTest,
' Space drops a mine every eighth frame it is held. Played headless, the
' game presses its own keys with HoldKey: right, down, left dropping mines,
' up.
'
'   ./scripts/demo.sh --script examples/basic/keyboard.bas --window

Window Main 352, 272
  Control Surface1 As SpriteSurface 16, 16, 320, 240
End Window

Const Size = 24, Speed = 3

Dim tank As Sprite
Dim mine As Picture ' kept for the mines to come
Dim scripted As Boolean ' the game presses the keys itself
Dim frame As Integer, mines As Integer

Function Held(k As Integer) As Integer
  If Surface1.KeyTest(k) Then Return 1
  Return 0
End Function

' The drive played headless: the keys held from each frame on.
Sub PressKeysAt(f As Integer)
  Dim right As Boolean = f >= 5 And f < 45
  Dim down As Boolean = f >= 45 And f < 75
  Dim left As Boolean = f >= 75 And f < 115
  Dim up As Boolean = f >= 115 And f < 140
  HoldKey Key.Left, left
  HoldKey Key.Up, up
  HoldKey Key.Right, right
  HoldKey Key.Down, down
  HoldKey Key.Space, left
End Sub

Sub Surface1_NextFrame()
  Dim dx As Integer = Held(Key.Right) - Held(Key.Left), dy As Integer = Held(Key.Down) - Held(Key.Up)
  Dim x As Integer = tank.X + Speed * dx, y As Integer = tank.Y + Speed * dy
  tank.X = x
  tank.Y = y
  If Surface1.KeyTest(Key.Space) And frame Mod 8 = 0 Then
    Dim m As Sprite = Surface1.NewSprite(mine, x + 6, y + 6)
    m.Priority = 1 ' under the tank
    mines = mines + 1
  End If
  frame = frame + 1
  If scripted Then PressKeysAt frame ' for the next frame
End Sub

Sub Fill(p As Picture, x As Integer, y As Integer, w As Integer, h As Integer, colour As Integer)
  Dim g As Graphics = p.Graphics
  g.ForeColor = colour
  g.FillRect x, y, w, h
End Sub

Sub Main_Open()
  scripted = Not Player()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  Dim sand As Picture = New Picture(64, 64)
  Fill sand, 0, 0, 64, 64, &hC8B482
  Fill sand, 10, 40, 6, 3, &hB4A06E
  Fill sand, 44, 12, 6, 3, &hB4A06E
  Surface1.Backdrop = sand
  Dim p As Picture = New Picture(Size, Size)
  Fill p, 0, 0, Size, Size, &h466E32
  Fill p, 0, 0, Size, 4, &h283C1E
  Fill p, 0, Size - 4, Size, 4, &h283C1E
  Fill p, 8, 8, 8, 8, &h82AA5A
  tank = Surface1.NewSprite(p, 40, 40)
  tank.Priority = 100
  mine = New Picture(12, 12)
  Fill mine, 2, 2, 8, 8, &h323232
  Fill mine, 5, 0, 2, 12, &hC83C28
  Fill mine, 0, 5, 12, 2, &hC83C28
  If scripted Then PressKeysAt 0
End Sub

Function Summary() As String
  Return "tank at (" & Str(tank.X) & ", " & Str(tank.Y) & ")" & Chr(10) & "mines dropped: " & Str(mines)
End Function
