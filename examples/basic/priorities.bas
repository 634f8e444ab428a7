' The order of overlapping sprites: three cards at priorities 1, 2 and 3,
' and a token that slides under the blue card. After 30 frames the red card
' is raised to priority 10 and shows above the others once it is drawn
' again (its Image set anew).
'
'   ./scripts/demo.sh --script examples/basic/priorities.bas --window

Window Main 288, 224
  Control Surface1 As SpriteSurface 16, 16, 256, 192
End Window

Const RaiseFrame = 30
Const RestX = 118 ' half over green only, half under blue

Dim red As Sprite
Dim token As Sprite
Dim frame As Integer

Sub Surface1_NextFrame()
  token.X = Min(10 + 2 * frame, RestX)
  If frame = RaiseFrame Then
    red.Priority = 10
    red.Image = red.Image
  End If
  frame = frame + 1
End Sub

Function Card(colour As Integer, x As Integer, y As Integer, priority As Integer) As Sprite
  Dim p As Picture = New Picture(80, 80)
  Dim g As Graphics = p.Graphics
  g.ForeColor = colour
  g.FillRect 0, 0, 80, 80
  g.ForeColor = &hF0F0F0
  g.FillRect 4, 4, 72, 2
  Dim s As Sprite = Surface1.NewSprite(p, x, y)
  s.Priority = priority
  Return s
End Function

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  Dim backdrop As Picture = New Picture(64, 64)
  Dim g As Graphics = backdrop.Graphics
  g.ForeColor = &h283040
  g.FillRect 0, 0, 64, 64
  Surface1.Backdrop = backdrop
  red = Card(&hDC3232, 30, 40, 1)
  Card &h32B450, 80, 60, 2
  Card &h3264DC, 130, 80, 3
  Dim p As Picture = New Picture(24, 24)
  g = p.Graphics
  For y = 0 To 23
    For x = 0 To 23
      Dim d As Integer = (2 * x - 23) * (2 * x - 23) + (2 * y - 23) * (2 * y - 23)
      If d <= 576 Then
        If d > 400 Then g.Pixel(x, y) = &hA08214 Else g.Pixel(x, y) = &hF0D228
      End If
    Next
  Next
  token = Surface1.NewSprite(p, 10, 90)
  ' NewSprite put it on top (priority 4); lowered to 2 it goes after green,
  ' the sprite of equal priority.
  token.Priority = 2
End Sub

Function Summary() As String
  Return "red at priority " & Str(red.Priority) & Chr(10) & _
    "token at (" & Str(token.X) & ", " & Str(token.Y) & "), priority " & Str(token.Priority)
End Function
