' Keyboard steering. The arrow keys drive a little tank, Space drops a mine
' behind it (one at most every eight frames). KeyTest answers from the
' keyboard as it stood at the start of the frame. Until a key is pressed,
' the game drives the tank itself on a short drive (right, down, left with
' Space, up), holding the keys as a player would; headless nobody presses
' one, so it is the whole run.
'
'   ./scripts/demo.sh --script examples/basic/keyboard.bas            headless, the drive
'   ./scripts/demo.sh --script examples/basic/keyboard.bas --window   press a key to drive

Window Main 352, 272
  Control Surface1 As SpriteSurface 16, 16, 320, 240
End Window

Const TankSize = 24, Speed = 3

Dim tank As Sprite
Dim mine As Picture ' kept for the mines to come
Dim frame As Integer, mines As Integer
Dim driving As Boolean = True ' the game holds the keys itself

' The keys of the drive held in a frame.
Function Driven(code As Integer) As Boolean
  Select Case frame
    Case 5 To 44
      Return code = Key.Right
    Case 45 To 74
      Return code = Key.Down
    Case 75 To 114
      Return code = Key.Left Or code = Key.Space
    Case 115 To 139
      Return code = Key.Up
  End Select
  Return False
End Function

Function Held(code As Integer) As Boolean
  If Surface1.KeyTest(code) Then Return True
  Return driving And Driven(code)
End Function

' 1 when the key is held, else 0.
Function Pressed(code As Integer) As Integer
  If Held(code) Then Return 1
  Return 0
End Function

Function Filled(w As Integer, h As Integer, colour As Integer) As Picture
  Dim p As Picture = New Picture(w, h)
  Dim g As Graphics = p.Graphics
  g.ForeColor = colour
  g.FillRect 0, 0, w, h
  Return p
End Function

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  Dim sand As Picture = Filled(64, 64, &hC8B482)
  Dim g As Graphics = sand.Graphics
  g.ForeColor = &hB4A06E
  g.FillRect 10, 40, 6, 3
  g.FillRect 44, 12, 6, 3
  Surface1.Backdrop = sand

  Dim p As Picture = Filled(TankSize, TankSize, &h466E32)
  g = p.Graphics
  g.ForeColor = &h283C1E
  g.FillRect 0, 0, TankSize, 4
  g.FillRect 0, TankSize - 4, TankSize, 4
  g.ForeColor = &h82AA5A
  g.FillRect 8, 8, 8, 8
  tank = Surface1.NewSprite(p, 40, 40)
  tank.Priority = 100
  mine = New Picture(12, 12)
  g = mine.Graphics
  g.ForeColor = &h323232
  g.FillRect 2, 2, 8, 8
  g.ForeColor = &hC83C28
  g.FillRect 5, 0, 2, 12
  g.FillRect 0, 5, 12, 2
End Sub

Sub Surface1_NextFrame()
  If Surface1.KeyTest(Key.Left) Or Surface1.KeyTest(Key.Right) Or Surface1.KeyTest(Key.Up) Or _
    Surface1.KeyTest(Key.Down) Or Surface1.KeyTest(Key.Space) Then driving = False
  Dim dx As Integer = Pressed(Key.Right) - Pressed(Key.Left)
  Dim dy As Integer = Pressed(Key.Down) - Pressed(Key.Up)
  Dim x As Integer = tank.X + Speed * dx, y As Integer = tank.Y + Speed * dy
  tank.X = x
  tank.Y = y
  If Held(Key.Space) And frame Mod 8 = 0 Then
    Dim s As Sprite = Surface1.NewSprite(mine, x + 6, y + 6)
    s.Priority = 1 ' under the tank
    mines = mines + 1
  End If
  frame = frame + 1
End Sub

Function Summary() As String
  Return "tank at (" & Str(tank.X) & ", " & Str(tank.Y) & ")" & Chr(10) & _
    "mines dropped: " & Str(mines)
End Function
