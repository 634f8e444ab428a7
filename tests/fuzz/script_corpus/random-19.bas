Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = -20
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(5) As Integer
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
  gs = Str(gi)
  gd = 39.5
  Touch gsa(0)
  For i1 = Floor(5.5) To Limit Step -1
    gd = Sin(Twice(gi))
    gsp.Group = ((gi + gi) \ (-40 \ gi))
    Do
      If Not Not gsp Is Nothing Then
        ga(Limit) = gi
        gs = gs & "t6"
      ElseIf (((gb And gb) And (gb And gb)) And Floor(gd) < -62) Then
        gsp = Surface1.NewSprite(gp, (gi + (gi + gi)), ((-49 + gi) + (gi Mod -23)))
      Else
        Surface1.Scroll 1, 0
      End If
      ga(Surface1.ScrollX) = Floor(99.5)
    Loop Until ((gi \ &h1F) < Twice(gi) And Surface1.KeyTest(Key.Left))
  Next
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
