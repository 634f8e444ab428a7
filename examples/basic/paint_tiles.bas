' Tiles painted by the script: a checkered floor drawn in PaintTile, and a
' robot that walks round a rectangle. Each tile it enters is marked on the
' game's map and painted again with the PaintTile method, so a footprint
' appears on it; the handler draws every tile from its column, row and the
' map alone.
'
'   ./scripts/demo.sh --script examples/basic/paint_tiles.bas --window

Window Main 416, 288
  Control Surface1 As SpriteSurface 16, 16, 384, 256
End Window

Const Speed = 4
Const FloorA = &hC8C8D2, FloorB = &hA0A0B4, Seam = &h646478, Footprint = &hE68C28

Dim robot As Sprite
Dim visited(15, 15) As Boolean ' the map: tiles the robot has entered
Dim visits As Integer
Dim x As Integer = 20, y As Integer = 20 ' the robot's world position
Dim dx As Integer = Speed, dy As Integer = 0
Dim eventsAtBuild As Integer ' PaintTile events before the first frame
Dim events As Integer, calls As Integer

Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  events = events + 1
  If (xpos + ypos) Mod 2 <> 0 Then g.ForeColor = FloorB Else g.ForeColor = FloorA
  g.FillRect 0, 0, 64, 64
  g.ForeColor = Seam
  g.FillRect 0, 0, 64, 2
  g.FillRect 0, 0, 2, 64
  If WasVisited(xpos, ypos) Then
    g.ForeColor = Footprint
    g.FillRect 20, 20, 24, 24
  End If
End Sub

' Tiles outside the map were never visited.
Function WasVisited(column As Integer, row As Integer) As Boolean
  If column < 0 Or row < 0 Or column > 15 Or row > 15 Then Return False
  Return visited(column, row)
End Function

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  Dim p As Picture = New Picture(24, 24)
  Dim g As Graphics = p.Graphics
  g.ForeColor = &h3C64C8
  g.FillRect 0, 0, 24, 24
  g.ForeColor = &hF0F0FF
  g.FillRect 4, 4, 16, 6
  g.ForeColor = &h141414
  g.FillRect 7, 5, 3, 3
  g.FillRect 14, 5, 3, 3
  robot = Surface1.NewSprite(p, x, y)
End Sub

' Round the rectangle (20, 20) - (340, 212), turning at each corner.
Sub Surface1_NextFrame()
  If calls = 0 And visits = 0 Then eventsAtBuild = events
  x = x + dx
  y = y + dy
  If x >= 340 And dx > 0 Then dx = 0: dy = Speed
  If y >= 212 And dy > 0 Then dx = -Speed: dy = 0
  If x <= 20 And dx < 0 Then dx = 0: dy = -Speed
  If y <= 20 And dy < 0 Then dx = Speed: dy = 0
  robot.X = x
  robot.Y = y
  Dim column As Integer = (x + 12) \ 64, row As Integer = (y + 12) \ 64
  If Not visited(column, row) Then
    visited(column, row) = True
    visits = visits + 1
    calls = calls + 1
    Surface1.PaintTile column, row
  End If
End Sub

Function Summary() As String
  Dim tiles As String
  For c = 0 To 15
    For r = 0 To 15
      If visited(c, r) Then tiles = tiles & " (" & Str(c) & ", " & Str(r) & ")"
    Next
  Next
  Return "PaintTile events: " & Str(eventsAtBuild) & " building the buffers, then " & _
    Str(events - eventsAtBuild) & " for " & Str(calls) & " calls of the PaintTile method" & Chr(10) & _
    "tiles visited:" & tiles & Chr(10) & _
    "robot at (" & Str(x) & ", " & Str(y) & ")"
End Function
