Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = -18
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(0) As Integer
Dim gsa(3) As Sprite
Const Limit = 8
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gsp.Group = Len(Mid(gs, 1 + Abs(-8 Mod 4)))
  Do
    gp = Make(gi)
  Loop While Not True
End Sub
Sub Surface1_NextFrame()
  gd = gd
  Print Str(Limit)
  gs = "t0"
  If Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
  For i1 = 53615 To RGB(ga(&hAF) And 255, 0, 0) Step -2
    Touch gsa(2)
  Next
  gp = Make(((Surface1.ScrollX * (gi Mod 5)) \ -90))
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
